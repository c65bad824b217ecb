// In-memory stand-ins for the VGA, the keyboard and the pointer devices, and
// helpers to read the pages back.
#pragma once
#include "gfx/gfx.h"
#include "host/devices/pc_devices.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace lyrovane::test {

class FakeVideo : public VideoDevice {
public:
    static constexpr int kGuard = 4096;
    // The two pages sit in one block between guard bytes, so a write that
    // strays off a page shows.
    FakeVideo() : memory_(2 * kVgaPageBytes + 3 * kGuard, kGuardByte)
    {
        std::memset(page(0), 0, kVgaPageBytes);
        std::memset(page(1), 0, kVgaPageBytes);
        writes.reserve(1024); // recording must not allocate while drawing
    }
    uint8_t* page(int n) override { return memory_.data() + kGuard + n * (kVgaPageBytes + kGuard); }
    void set_graphics_mode(bool graphics) override
    {
        this->graphics = graphics;
        ++mode_sets;
    }
    void write_palette(int first, const uint8_t* rgb, int count) override
    {
        writes.push_back({first, count});
        for (int i = 0; i < count && first + i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                dac[3 * (first + i) + c] = rgb[3 * i + c];
    }
    void set_display_page(int n) override { shown = n; }
    void wait_retrace() override { ++retraces; }

    bool guards_intact() const
    {
        for (int g = 0; g < 3; ++g) {
            const uint8_t* p = memory_.data() + g * (kVgaPageBytes + kGuard);
            for (int i = 0; i < kGuard; ++i)
                if (p[i] != kGuardByte)
                    return false;
        }
        return true;
    }

    static constexpr uint8_t kGuardByte = 0xA5;
    bool graphics = false;
    int mode_sets = 0;
    int shown = -1;
    int retraces = 0;
    uint8_t dac[768] = {};
    std::vector<std::pair<int, int>> writes; // first entry, count

private:
    std::vector<uint8_t> memory_;
};

class FakeKeys : public PcKeySource {
public:
    bool key_waiting() override { return !codes.empty(); }
    uint8_t read_key() override
    {
        if (codes.empty())
            return 0x1B;
        const uint8_t c = codes.front();
        codes.pop_front();
        return c;
    }
    uint8_t shift_flags() override { return flags; }
    void type(const std::string& s)
    {
        for (char c : s)
            codes.push_back(static_cast<uint8_t>(c));
    }
    void extended(uint8_t scan)
    {
        codes.push_back(0);
        codes.push_back(scan);
    }
    std::deque<uint8_t> codes;
    uint8_t flags = 0;
};

class FakePointer : public PointerDevices {
public:
    bool mouse_reset() override { return has_mouse; }
    void mouse_read(uint16_t& b, int16_t& x, int16_t& y) override
    {
        b = buttons;
        x = mouse_x;
        y = mouse_y;
    }
    void mouse_move(int16_t x, int16_t y) override
    {
        mouse_x = x;
        mouse_y = y;
    }
    bool joystick_switches(uint8_t& s) override
    {
        s = switches;
        return has_joystick;
    }
    void joystick_position(int16_t& x, int16_t& y) override
    {
        x = joy_x;
        y = joy_y;
    }
    bool has_mouse = false;
    bool has_joystick = false;
    uint16_t buttons = 0;
    int16_t mouse_x = 0, mouse_y = 0;
    uint8_t switches = 0x30;
    int16_t joy_x = 0, joy_y = 0;
};

// A library on fresh fakes, in graphics mode with the programs' limits unless
// told otherwise.
struct Rig {
    explicit Rig(bool init = true) : g(video, &keys, &pointer)
    {
        if (init) {
            g.INITSVGA();
            g.SETLIMITS(1, 1, 320, 200);
        }
    }
    uint8_t at(int x, int y) { return g.draw_page()[y * kVgaWidth + x]; }
    // Every pixel of the draw page that is not colour 0, in row order.
    std::vector<std::pair<int, int>> lit()
    {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < kVgaHeight; ++y)
            for (int x = 0; x < kVgaWidth; ++x)
                if (at(x, y))
                    out.emplace_back(x, y);
        return out;
    }
    // Rows of column x that are lit.
    std::vector<int> column(int x)
    {
        std::vector<int> out;
        for (int y = 0; y < kVgaHeight; ++y)
            if (at(x, y))
                out.push_back(y);
        return out;
    }
    FakeVideo video;
    FakeKeys keys;
    FakePointer pointer;
    gfx::Gfx g;
};

inline std::vector<int> range(int from, int to)
{ // inclusive
    std::vector<int> v(static_cast<size_t>(to >= from ? to - from + 1 : 0));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = from + static_cast<int>(i);
    return v;
}

} // namespace lyrovane::test
