// libFuzzer target: any bytes as a song body, played by both builds while a
// command script from the same input steers them: the control block's
// commands and words in the player build (with song loads that are at first
// still in progress), pause, resume, stop, restart and volume in the editor
// build. The sanitizers catch any read outside the body; the bounded loop
// catches a tick that never returns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "engine/sequencer.h"

using namespace lyrovane;

namespace {

struct NullDriver : MusicDriver {
    uint16_t fm_init(uint16_t) override { return 0; }
    uint16_t fm_all_notes_off() override { return 0; }
    uint16_t fm_reset() override { return 0; }
    uint16_t fm_note_on(uint8_t channel, uint8_t note, uint8_t) override
    {
        if (note < 2 || channel > 15)
            __builtin_trap(); // an end mark sent as a note, or a channel past 15
        return 0;
    }
    uint16_t fm_note_off(uint8_t channel, uint8_t note, uint8_t) override
    {
        if (note < 2 || channel > 15)
            __builtin_trap();
        return 0;
    }
    uint16_t fm_program_change(uint8_t, uint8_t) override { return 0; }
};

struct Ticks : TickSource {
    TickHandler h{};
    int depth = 0;
    TickHandler tick_handler() const override { return h; }
    void set_tick_handler(TickHandler t) override { h = t; }
    void lock_tick() override { ++depth; }
    void unlock_tick() override { --depth; }
    void tick()
    {
        if (depth != 0)
            __builtin_trap(); // a main-line operation left the tick locked out
        if (h.fn)
            h.fn(h.ctx);
    }
};

// Words a writer may leave in the block: keep (-1), the ends of the range and
// values outside it.
constexpr int16_t kWords[8] = {-1, 0, 1, 127, 255, 256, -2, 32767};

// The control block as a writer would leave it; a load brings a different
// song of the same size into the buffer the sequencer plays, after `busy`
// refusals while the writer is still at it.
struct Commands : CommandPort {
    uint8_t cmd = 0;
    int16_t vol = -1, rep = -1;
    int busy = 0;
    std::vector<uint8_t>* body = nullptr;
    size_t rotate = 0;
    uint8_t command() override { return cmd; }
    void clear_command() override { cmd = 0; }
    int16_t volume_word() override { return vol; }
    int16_t repeat_word() override { return rep; }
    bool load_song(uint32_t&) override
    {
        if (busy > 0) {
            --busy;
            return false;
        }
        if (!body->empty())
            std::rotate(body->begin(), body->begin() + long(rotate % body->size()), body->end());
        return true;
    }
};

constexpr int kTicks = 400;
constexpr int kStepEvery = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Three bytes steer the run, the last `n` are the script, the rest is the
    // body, in a buffer of its exact size so a read past it is caught.
    const uint8_t steer = data[0], volume = data[1];
    const size_t n = std::min<size_t>(data[2], size - 3);
    const uint8_t* script = data + size - n;
    std::vector<uint8_t> body(data + 3, data + size - n);
    const SongBody song{body.data(), uint32_t(body.size())};

    NullDriver driver;
    Ticks ticks;
    Commands commands;
    commands.body = &body;
    {
        PlayerSequencer seq(driver, ticks, &commands);
        seq.seq_init(0x220);
        seq.seq_start(song, volume, steer & 1);
        static const uint8_t kCmds[8] = {0, 'Z', 'W', 'R', 'V', 'X', 'x', 'x'};
        size_t s = 0;
        for (int t = 0; t < kTicks; ++t) {
            if (t % kStepEvery == 0 && s < n) {
                const uint8_t b = script[s++];
                commands.vol = kWords[(b >> 3) & 7];
                commands.rep = kWords[(b >> 5) & 7];
                commands.busy = (b & 7) == 7 ? (b >> 3) & 3 : 0;
                commands.rotate = b;
                commands.cmd = kCmds[b & 7];
            }
            ticks.tick();
        }
    }
    {
        EditorSequencer seq(driver, ticks, nullptr);
        seq.seq_init(0x220);
        seq.seq_start(song, 255, (steer >> 4) & 1);
        size_t s = 0;
        for (int t = 0; t < kTicks; ++t) {
            if (t % kStepEvery == 0 && s < n) {
                const uint8_t b = script[s++];
                switch (b & 7) {
                case 1: seq.seq_pause(); break;
                case 2: seq.seq_resume(); break;
                case 3: seq.seq_stop(); break;
                case 4: seq.seq_set_repeat((b >> 3) & 1); break;
                case 5: seq.seq_start(song, kWords[(b >> 3) & 7], (b >> 6) & 1); break;
                case 6: seq.seq_set_volume(kWords[(b >> 3) & 7]); break;
                case 7: seq.seq_program_reset(); break;
                default: break;
                }
            }
            ticks.tick();
        }
        seq.seq_shutdown();
    }
    return 0;
}
