// Scripted keys and a fake sound layer for driving the setup program.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/devices/text_screen.h"
#include "setup/setup_app.h"

namespace lyrovane::test {

using Keys = std::vector<uint8_t>;
inline const Keys kDown{0, 0x50}, kUp{0, 0x48}, kHome{0, 0x47}, kEnd{0, 0x4F};
inline const Keys kEnter{0x0D}, kEsc{0x1B};
inline Keys key(char c)
{
    return Keys{static_cast<uint8_t>(c)};
}

// Each batch arrives while the program waits for a key: its first code is
// read, the rest are waiting (typed ahead). Every wait keeps a copy of the
// screen, so tests see what the user saw at that moment.
class ScriptedKeys : public KeySource {
public:
    ScriptedKeys(const TextScreen& screen, std::vector<Keys> batches) : screen_(screen)
    {
        for (auto& b : batches)
            batches_.push_back(std::move(b));
    }

    bool key_waiting() override { return !waiting_.empty(); }

    uint8_t read_key() override
    {
        if (waiting_.empty()) {
            waits.push_back(screen_);
            if (on_wait)
                on_wait();
            if (batches_.empty()) {
                // Out of script: Esc until the program ends, and the test fails.
                ran_out = true;
                return 0x1B;
            }
            waiting_.assign(batches_.front().begin(), batches_.front().end());
            batches_.pop_front();
        }
        const uint8_t k = waiting_.front();
        waiting_.pop_front();
        return k;
    }

    bool all_read() const { return batches_.empty() && waiting_.empty(); }

    std::vector<TextScreen> waits;
    std::function<void()> on_wait;
    bool ran_out = false;

private:
    const TextScreen& screen_;
    std::deque<Keys> batches_;
    std::deque<uint8_t> waiting_;
};

struct Save {
    bool card_chosen;
    SetupSettings settings;
};

class FakePlatform : public SetupPlatform {
public:
    FakePlatform(const TextScreen& screen, SetupSettings start, bool chosen, std::set<uint16_t> fm_ports = {0x220})
        : screen_(screen), start_(start), chosen_(chosen), fm_ports_(std::move(fm_ports))
    {
    }

    SetupSettings& settings() override { return st; }
    bool read_config() override
    {
        ++reads;
        hidden_at_read = screen_.cursor_start() == 0x20;
        st = start_;
        return chosen_;
    }
    bool save_config(bool card_chosen) override
    {
        saves.push_back({card_chosen, st});
        return save_ok;
    }
    uint16_t detect() override
    {
        detected_at.push_back(st.port);
        return fm_ports_.count(st.port) ? 0x03 : 0x01;
    }
    void print_line(const char* line) override { lines.push_back(line); }
    bool quit_requested() override { return quitting; }

    bool quitting = false; // the window was closed, the terminal lost
    SetupSettings st{0, 0, 0, 0}; // filled by read_config only
    bool save_ok = true;
    int reads = 0;
    bool hidden_at_read = false;
    std::vector<uint16_t> detected_at;
    std::vector<Save> saves;
    std::vector<std::string> lines;

private:
    const TextScreen& screen_;
    SetupSettings start_;
    bool chosen_;
    std::set<uint16_t> fm_ports_;
};

inline std::string text_at(const TextScreen& s, int col, int row, int n)
{
    std::string out;
    for (int c = col; c < col + n; ++c)
        out += static_cast<char>(s.cell(c, row).ch);
    return out;
}

// True when every cell of the range has this attribute.
inline bool attr_is(const TextScreen& s, int col, int row, int n, uint8_t attr)
{
    for (int c = col; c < col + n; ++c)
        if (s.cell(c, row).attr != attr)
            return false;
    return true;
}

// The one row of first..last whose cell at col is painted as selected; -1 if none or several.
inline int selected_row(const TextScreen& s, int col, int first, int last)
{
    int found = -1;
    for (int r = first; r <= last; ++r) {
        if (s.cell(col, r).attr == 0x4F) {
            if (found != -1)
                return -1;
            found = r;
        }
    }
    return found;
}

struct Options {
    SetupSettings start{0x220, 7, 1, 1};
    bool chosen = false;
    std::vector<std::string> args;
    std::set<uint16_t> fm_ports{0x220};
    bool save_ok = true;
    int quit_at_wait = 0; // from this wait for a key on (1 the first), a quit is asked for
};

// One whole run of the program on a fresh screen whose cursor shape is 6,7.
struct SetupRun {
    explicit SetupRun(std::vector<Keys> script, const Options& o = Options())
        : keys(screen, std::move(script)), platform(screen, o.start, o.chosen, o.fm_ports)
    {
        platform.save_ok = o.save_ok;
        keys.on_wait = [this, quit_at = o.quit_at_wait] {
            lines_at_wait.push_back(platform.lines.size());
            if (quit_at > 0 && static_cast<int>(lines_at_wait.size()) >= quit_at)
                platform.quitting = true;
        };
        screen.set_cursor_shape(6, 7);
        rc = run_setup(screen, keys, platform, o.args);
    }
    SetupRun(const SetupRun&) = delete;
    SetupRun& operator=(const SetupRun&) = delete;

    TextScreen screen;
    ScriptedKeys keys;
    FakePlatform platform;
    std::vector<size_t> lines_at_wait;
    int rc = -1;
};

} // namespace lyrovane::test
