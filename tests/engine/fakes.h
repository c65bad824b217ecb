// Fakes for the sequencer's ports: a driver that logs calls in the trace's
// words, a hand-cranked tick vector, and a control block's command fields.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/seq_ports.h"
#include "engine/song_body.h"

namespace lyrovane::test {

// Each override only turns its arguments into one line and returns add()'s 0, the value the tests
// take as success. A test can therefore check the order of calls by comparing strings.
class LogDriver : public MusicDriver {
public:
    std::vector<std::string> log;
    // A pointer and not a copy, so each line carries the count at the moment of its call. While it
    // is null, lines have no tick prefix.
    const uint32_t* tick = nullptr;

    uint16_t fm_init(uint16_t port) override { return add("init " + hex(port)); }
    uint16_t fm_all_notes_off() override { return add("alloff"); }
    uint16_t fm_reset() override { return add("reset"); }
    uint16_t fm_note_on(uint8_t c, uint8_t n, uint8_t v) override { return add(num("on", c, n, v)); }
    uint16_t fm_note_off(uint8_t c, uint8_t n, uint8_t v) override { return add(num("off", c, n, v)); }
    uint16_t fm_program_change(uint8_t c, uint8_t p) override { return add(num("prog", c, p)); }

    // Calls logged since the last take(), without the set-up chatter of init
    // and program changes.
    std::vector<std::string> take_notes()
    {
        std::vector<std::string> out;
        for (auto& s : log)
            if (s.find("init ") == std::string::npos && s.find("prog ") == std::string::npos)
                out.push_back(s);
        // The whole log goes, including the lines the filter left out, so they cannot turn up in a
        // later take.
        log.clear();
        return out;
    }

private:
    uint16_t add(std::string s)
    {
        log.push_back((tick ? std::to_string(*tick) + " " : std::string()) + s);
        return 0;
    }
    static std::string hex(unsigned v)
    {
        char b[8];
        snprintf(b, sizeof b, "%x", v);
        return b;
    }
    // A negative c means there is no third number. Velocity 0 is still printed, so a note-on with
    // velocity 0 reads "on 0 60 0".
    static std::string num(const char* op, int a, int b, int c = -1)
    {
        std::string s = std::string(op) + " " + std::to_string(a) + " " + std::to_string(b);
        // append, not "x" + string: GCC 12 warns falsely (-Wrestrict) at -O3
        if (c >= 0)
            s.append(" ").append(std::to_string(c));
        return s;
    }
};

// The lock calls only count. tick() runs the handler whatever lock_depth says, and reads handler
// again on each turn, so a vector changed during a run takes effect at the next tick.
class ManualTicks : public TickSource {
public:
    TickHandler handler{};
    int lock_depth = 0;
    int max_lock_depth = 0;
    TickHandler tick_handler() const override { return handler; }
    void set_tick_handler(TickHandler h) override { handler = h; }
    void lock_tick() override { max_lock_depth = std::max(max_lock_depth, ++lock_depth); }
    void unlock_tick() override { --lock_depth; }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            if (handler.fn)
                handler.fn(handler.ctx);
    }
};

class FakeCommands : public CommandPort {
public:
    uint8_t cmd = 0;
    int16_t volume = -1;
    int16_t repeat = -1;
    uint8_t command() override { return cmd; }
    void clear_command() override { cmd = 0; }
    int16_t volume_word() override { return volume; }
    int16_t repeat_word() override { return repeat; }
};

struct Track {
    uint16_t channel = 0;
    int16_t volume = 255;
    std::vector<uint8_t> stream;
};

// A body with a closing zero entry when fewer than six tracks are given.
inline std::vector<uint8_t> make_body(const std::vector<Track>& tracks)
{
    // Entry i is written at i * 6, so callers must pass at most kMaxTracks tracks. One track gives
    // two entries, 12 bytes, and its stream starts at offset 12.
    const size_t entries = tracks.size() < kMaxTracks ? tracks.size() + 1 : kMaxTracks;
    std::vector<uint8_t> body(entries * kTrackEntrySize, 0);
    for (size_t i = 0; i < tracks.size(); ++i) {
        // Taken before the stream is appended, so it is the stream's offset from the start of the
        // body.
        const size_t off = body.size();
        auto put = [&](size_t at, uint16_t v) {
            body[at] = uint8_t(v);
            body[at + 1] = uint8_t(v >> 8);
        };
        put(i * 6, uint16_t(off));
        put(i * 6 + 2, tracks[i].channel);
        put(i * 6 + 4, uint16_t(tracks[i].volume));
        body.insert(body.end(), tracks[i].stream.begin(), tracks[i].stream.end());
    }
    return body;
}

// Passes b's own data pointer, so the vector must outlive the playing and must not be reallocated
// meanwhile.
inline SongBody body_of(const std::vector<uint8_t>& b)
{
    return {b.data(), uint32_t(b.size())};
}

} // namespace lyrovane::test
