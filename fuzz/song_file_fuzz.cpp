// libFuzzer target: the player's song loading from file to tick. Two files
// from the input go through the loader and the buffer-size rules as the
// player takes them: the first becomes the resident's buffer in a real
// segment, the second is loaded into it by a writer (RemoteCopy), sometimes
// through a control block whose buffer words were damaged; the resident's
// tick then takes it through SharedCommands and plays it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/sequencer.h"
#include "fuzz/fuzz_dir.h"
#include "player/front/player_args.h"
#include "control/remote.h"
#include "control/shared_commands.h"
#include "control/song_file.h"

using namespace lyrovane;

namespace {

struct NullDriver : MusicDriver {
    uint16_t fm_init(uint16_t) override { return 0; }
    uint16_t fm_all_notes_off() override { return 0; }
    uint16_t fm_reset() override { return 0; }
    uint16_t fm_note_on(uint8_t, uint8_t note, uint8_t) override
    {
        if (note < 2)
            __builtin_trap();
        return 0;
    }
    uint16_t fm_note_off(uint8_t, uint8_t, uint8_t) override { return 0; }
    uint16_t fm_program_change(uint8_t, uint8_t) override { return 0; }
};

struct Ticks : TickSource {
    TickHandler h{};
    TickHandler tick_handler() const override { return h; }
    void set_tick_handler(TickHandler t) override { h = t; }
    void lock_tick() override {}
    void unlock_tick() override {}
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            h.fn(h.ctx);
    }
};

std::string g_dir;

void write_file(const std::string& path, const uint8_t* data, size_t n, size_t pad)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, n, f);
    // A file past the largest a buffer is sized for: must come back too_large.
    static const std::vector<uint8_t> zeros(kMaxSongFile + 1);
    if (pad)
        std::fwrite(zeros.data(), 1, pad, f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzz::make_scratch_dir("song_file_fuzz");
    // A segment of our own, apart from any copy the user has playing.
    setenv("LYROVANE_INSTANCE", ("fuzz-" + std::to_string(getpid())).c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    // flags: 1 /B given, 2 pad the first file past the limit, 4 pad the
    // second, 8 damage the block's buffer words.
    const uint8_t flags = data[0];
    const uint16_t b_value = uint16_t(data[1] | data[2] << 8);
    const size_t rest = size - 5;
    const size_t split = std::min<size_t>(uint16_t(data[3] | data[4] << 8), rest);
    const uint8_t* first = data + 5;
    const uint8_t* second = first + split;
    const std::string a = g_dir + "/A.SYP", b = g_dir + "/B.SYP";
    write_file(a, first, split, flags & 2 ? kMaxSongFile + 1 - split : 0);
    write_file(b, second, rest - split, flags & 4 ? kMaxSongFile + 1 - (rest - split) : 0);

    const SongFile song = read_song_file(a);
    if (!song.opened())
        __builtin_trap(); // the file is there
    if ((song.status == ReadStatus::too_large) != bool(flags & 2))
        __builtin_trap();
    if (song.status == ReadStatus::ok && song.length != split)
        __builtin_trap();
    const uint16_t body = song.body_length();
    const uint16_t cap = song_buffer_size(body, flags & 1, b_value);
    if (cap < 100 || cap > kMaxSongBuffer)
        __builtin_trap();
    // Without /B every body up to 40000 bytes fits.
    if (!(flags & 1) && song.status == ReadStatus::ok && split >= kSongHeaderSize && body <= 40000 && cap < body)
        __builtin_trap();
    if (song.status == ReadStatus::too_large || cap < body || !song.has_magic())
        return 0;

    // The player's own load: the body into the buffer it made.
    ResidentSegment owner;
    if (!owner.create(cap))
        std::abort();
    std::memcpy(owner.own_buffer(), song.body(), body);
    std::vector<uint8_t> playing(owner.own_buffer(), owner.own_buffer() + cap);
    SharedCommands commands(owner, playing.data(), cap);
    NullDriver driver;
    Ticks ticks;
    {
        PlayerSequencer seq(driver, ticks, &commands);
        seq.seq_init(0x220);
        seq.seq_start(SongBody{playing.data(), cap}, 255, flags >> 7);
        owner.publish();
        ticks.tick(100);

        if (flags & 8) {
            ControlBlock& cb = owner.block();
            cb.cb_buf_offset = uint16_t(b_value << 4 | flags >> 4);
            cb.cb_buf_segment = uint16_t(b_value >> 12);
            cb.cb_buf_size = uint16_t(b_value ^ cap);
        }
        {
            RemoteCopy remote;
            if (remote.attach() != Attach::ok)
                __builtin_trap(); // our own copy is alive
            const SongChange r = remote.change_song(b, int16_t(flags & 0x10 ? -1 : b_value), flags & 0x20 ? 1 : -1);
            if (r == SongChange::not_found)
                __builtin_trap();
            if (r == SongChange::changed && cb_load_command(owner.block()) != CB_LOADED)
                __builtin_trap();
        }
        ticks.tick(200);
    }
    owner.unlink_if_same();
    return 0;
}
