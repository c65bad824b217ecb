// libFuzzer target: any bytes as a song body, played by both builds with
// commands mixed in. The sanitizers catch any read outside the body; the
// bounded loop catches a tick that never returns.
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
    uint16_t fm_note_on(uint8_t, uint8_t note, uint8_t) override
    {
        if (note < 2)
            __builtin_trap(); // an end mark sent as a note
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
};

struct Commands : CommandPort {
    uint8_t cmd = 0;
    int16_t vol = -1, rep = -1;
    uint8_t command() override { return cmd; }
    void clear_command() override { cmd = 0; }
    int16_t volume_word() override { return vol; }
    int16_t repeat_word() override { return rep; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First two bytes steer the run; the rest is the body, in a buffer of its
    // exact size so a read past it is caught.
    const uint8_t steer = data[0], volume = data[1];
    std::vector<uint8_t> body(data + 2, data + size);
    const SongBody song{body.data(), uint32_t(body.size())};

    NullDriver driver;
    Ticks ticks;
    Commands commands;
    {
        PlayerSequencer seq(driver, ticks, &commands);
        seq.seq_init(0x220);
        seq.seq_start(song, volume, steer & 1);
        static const uint8_t kCmds[] = {0, 'W', 'Z', 'R', 'V', 'X', 'x'};
        for (int t = 0; t < 400; ++t) {
            if (t % 37 == 0) {
                commands.cmd = kCmds[(steer >> 1) % 7];
                commands.vol = int16_t(volume) - 1;
            }
            ticks.h.fn(ticks.h.ctx);
        }
    }
    {
        EditorSequencer seq(driver, ticks, nullptr);
        seq.seq_init(0x220);
        seq.seq_start(song, 255, (steer >> 4) & 1);
        for (int t = 0; t < 400; ++t)
            ticks.h.fn(ticks.h.ctx);
        seq.seq_shutdown();
    }
    return 0;
}
