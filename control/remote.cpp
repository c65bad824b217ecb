#include "control/remote.h"

#include <atomic>
#include <cstring>
#include <sys/mman.h>
#include <time.h>

#include "engine/song_body.h"
#include "control/song_file.h"
#include "base/sleep.h"
#include "control/copy_status.h"

namespace lyrovane {

namespace {

std::atomic_ref<uint32_t> load_gen(ResidentSegment& seg)
{
    return std::atomic_ref<uint32_t>(seg.header().load_gen);
}

} // namespace

ResidentSegment::Open find_resident_why(ResidentSegment& seg)
{
    const ResidentSegment::Open found = seg.open();
    switch (found) {
    case ResidentSegment::Open::ok: return found;
    case ResidentSegment::Open::stale: seg.unlink_if_same(); break;
    default: break;
    }
    seg.close();
    return found;
}

Attach RemoteCopy::attach()
{
    switch (find_resident_why(seg_)) {
    case ResidentSegment::Open::ok: break;
    case ResidentSegment::Open::foreign: return Attach::foreign;
    default: return Attach::none;
    }
    if (!seg_.lock(kWriterLockWaitMs)) {
        // Going on without it could interleave with a writer that is only
        // slow, or rebuild a load it is still making.
        seg_.close();
        return Attach::busy;
    }
    // The copy may have left while we waited, or its segment shrunk.
    if (!cb_signature_ok(seg_.block()) || !seg_.owner_alive() || seg_.shrunk_or_gone()) {
        seg_.close();
        return Attach::none;
    }
    repair_interrupted_load();
    return Attach::ok;
}

void RemoteCopy::repair_interrupted_load()
{
    // The lock is ours, so nobody is loading: an odd counter or an X is what
    // a writer that died while loading left. Making the counter even again
    // lets the tick take the next complete load; clearing the X lets the
    // playing song (the tick's own copy, untouched) go on. The buffer may
    // hold half a song, but nothing reads it before the next complete load.
    auto gen = load_gen(seg_);
    const uint32_t g = gen.load(std::memory_order_acquire);
    if (g & 1)
        gen.store(g + 1, std::memory_order_release);
    uint8_t loading = CB_LOADING;
    std::atomic_ref<uint8_t>(seg_.block().cb_command).compare_exchange_strong(loading, 0, std::memory_order_acq_rel);
}

void RemoteCopy::wait_loaded_taken()
{
    for (int waited = 0; waited < kLoadedWaitMs; ++waited) {
        if (cb_load_command(seg_.block()) != CB_LOADED)
            return;
        sleep_ms(1);
    }
}

bool RemoteCopy::still_there()
{
    // Pairs with the copy's retract: either it sees what was stored here, or
    // this sees the signature cleared. (A signature written over is not a
    // copy that left: it puts it back.)
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return !cb_signature_clear(seg_.block()) && !seg_.shrunk_or_gone();
}

bool RemoteCopy::send(uint8_t command)
{
    wait_loaded_taken();
    cb_store_command(seg_.block(), command);
    return still_there();
}

bool RemoteCopy::send_volume(int16_t volume)
{
    wait_loaded_taken();
    ControlBlock& cb = seg_.block();
    cb.cb_volume = volume;
    cb_store_command(cb, CB_VOLUME);
    return still_there();
}

bool RemoteCopy::send_pause(uint8_t request)
{
    std::atomic_ref<uint8_t> req(seg_.pause_request());
    req.store(request, std::memory_order_release);
    seg_.wake_copy();
    for (int waited = 0; waited < kPauseWaitMs; ++waited) {
        if (req.load(std::memory_order_acquire) == PAUSE_NONE)
            return still_there();
        if (!still_there())
            break;
        sleep_ms(1);
    }
    // Not taken: taken back, so that a copy that looks later does not act
    // on a request its writer reported as failed.
    uint8_t mine = request;
    req.compare_exchange_strong(mine, PAUSE_NONE, std::memory_order_acq_rel);
    return false;
}

SongChange RemoteCopy::change_song(const std::string& file, int16_t volume, int16_t repeat, const std::string& datadir)
{
    wait_loaded_taken();
    ControlBlock& cb = seg_.block();
    size_t capacity = 0;
    uint8_t* buffer = seg_.song_buffer(capacity);
    cb.cb_volume = volume;
    cb.cb_repeat = repeat;

    const SongFile song = datadir.empty() ? read_song_file(file) : read_song_file(file, datadir);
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
    put_field(seg_.tail().load_name, kSongNameSize, absolute_name(song.path));
    std::atomic_ref<uint32_t>(seg_.header().body_length).store(uint32_t(n), std::memory_order_relaxed);
    gen.fetch_add(1, std::memory_order_acq_rel);
    cb_store_command(cb, CB_LOADED);
    return still_there() ? SongChange::changed : SongChange::gone;
}

} // namespace lyrovane
