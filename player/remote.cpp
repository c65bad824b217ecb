#include "player/remote.h"

#include <atomic>
#include <cstring>
#include <sys/mman.h>
#include <time.h>

#include "engine/song_body.h"
#include "player/song_file.h"

namespace lyrovane {

namespace {

void sleep_ms(int ms)
{
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

std::atomic_ref<uint32_t> load_gen(ResidentSegment& seg)
{
    return std::atomic_ref<uint32_t>(seg.header().load_gen);
}

} // namespace

bool find_resident(ResidentSegment& seg)
{
    switch (seg.open()) {
    case ResidentSegment::Open::ok:
        return true;
    case ResidentSegment::Open::stale:
        seg.unlink_if_same();
        seg.close();
        return false;
    default:
        seg.close();
        return false;
    }
}

bool RemoteCopy::attach()
{
    if (!find_resident(seg_))
        return false;
    // Without the lock (a writer stopped in its exchange) go on regardless:
    // a stopped writer must not silence every later one.
    seg_.lock(kWriterLockWaitMs);
    // The copy may have left while we waited.
    if (!cb_signature_ok(seg_.block()) || !seg_.owner_alive()) {
        seg_.close();
        return false;
    }
    return true;
}

void RemoteCopy::wait_loaded_taken()
{
    for (int waited = 0; waited < kLoadedWaitMs; ++waited) {
        if (cb_load_command(seg_.block()) != CB_LOADED)
            return;
        sleep_ms(1);
    }
}

void RemoteCopy::send(uint8_t command)
{
    wait_loaded_taken();
    cb_store_command(seg_.block(), command);
}

void RemoteCopy::send_volume(int16_t volume)
{
    wait_loaded_taken();
    ControlBlock& cb = seg_.block();
    cb.cb_volume = volume;
    cb_store_command(cb, CB_VOLUME);
}

SongChange RemoteCopy::change_song(const std::string& file, int16_t volume, int16_t repeat)
{
    wait_loaded_taken();
    ControlBlock& cb = seg_.block();
    size_t capacity = 0;
    uint8_t* buffer = seg_.song_buffer(capacity);
    cb.cb_volume = volume;
    cb.cb_repeat = repeat;

    const SongFile song = read_song_file(file);
    if (!song.opened())
        return SongChange::not_found;
    if (song.status == ReadStatus::too_large)
        return SongChange::too_large;
    if (!song.has_magic())
        return SongChange::not_valid;
    // A buffer that the block places outside the segment holds nothing. A
    // file shorter than its header has a body length that wraps past any
    // buffer the player makes; refused whatever the block says, so that no
    // byte past those read is copied.
    const size_t n = song.body_length();
    if (!buffer || n > capacity || song.length < kSongHeaderSize)
        return SongChange::too_large;

    auto gen = load_gen(seg_);
    gen.fetch_add(1, std::memory_order_acq_rel); // odd: loading
    cb_store_command(cb, CB_LOADING);
    std::memcpy(buffer, song.body(), n);
    gen.fetch_add(1, std::memory_order_acq_rel);
    cb_store_command(cb, CB_LOADED);
    return SongChange::changed;
}

} // namespace lyrovane
