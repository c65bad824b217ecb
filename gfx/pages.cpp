// Display pages, palette and screen limits.
#include "gfx/gfx.h"

#include <algorithm>
#include <cstring>

namespace lyrovane::gfx {

namespace {

struct Palette {
    uint8_t rgb[768];
};

// Builds all 256 entries, with components in the VGA range 0..63. The fades rely on that limit, as
// they subtract components from 63.
Palette build_palette()
{
    Palette p{};
    auto set = [&](int i, int r, int g, int b) {
        p.rgb[3 * i] = static_cast<uint8_t>(r);
        p.rgb[3 * i + 1] = static_cast<uint8_t>(g);
        p.rgb[3 * i + 2] = static_cast<uint8_t>(b);
    };
    set(0, 0, 0, 0);
    // Greys 1..17, from 10 up to 58.
    for (int k = 0; k < 17; ++k)
        set(1 + k, 10 + 3 * k, 10 + 3 * k, 10 + 3 * k);
    // The six primary ramps, 18 entries apart: 15 steps, then three light ends.
    struct Ramp {
        int r, g, b; // which components rise
        int light[3][3];
    };
    static constexpr Ramp kRamps[6] = {
        {0, 0, 1, {{15, 15, 63}, {18, 18, 63}, {23, 21, 63}}}, {1, 0, 0, {{63, 14, 14}, {63, 17, 17}, {63, 20, 20}}},
        {0, 1, 0, {{15, 63, 15}, {22, 63, 22}, {31, 63, 31}}}, {1, 1, 0, {{63, 63, 20}, {63, 63, 28}, {63, 63, 34}}},
        {1, 0, 1, {{63, 15, 63}, {63, 18, 63}, {63, 22, 63}}}, {0, 1, 1, {{17, 63, 63}, {22, 63, 63}, {28, 63, 63}}},
    };
    for (int n = 0; n < 6; ++n) {
        const Ramp& ramp = kRamps[n];
        // The ramps fill 18..125. The steps run from 20 to 62; with n = 3, yellow starts at 72.
        const int base = 18 + 18 * n;
        for (int k = 0; k < 15; ++k) {
            const int v = 20 + 3 * k;
            set(base + k, ramp.r * v, ramp.g * v, ramp.b * v);
        }
        for (int k = 0; k < 3; ++k)
            set(base + 15 + k, ramp.light[k][0], ramp.light[k][1], ramp.light[k][2]);
    }
    set(75, 29, 29, 15);
    for (int k = 0; k < 18; ++k) {
        set(126 + k, 28 + 2 * k, 14 + 2 * k, 2 * k); // brown
        set(144 + k, 2 * k, 14 + 2 * k, 28 + 2 * k); // steel blue
        set(162 + k, 28 + 2 * k, 2 * k, 14 + 2 * k); // plum
        set(180 + k, 14 + 2 * k, 28 + 2 * k, 2 * k); // olive
        set(198 + k, 63, 10 + 2 * k, 0); // orange
        set(216 + k, 16 + 2 * k, 9 + 2 * k, 2 + 2 * k); // tan
    }
    set(158, 28, 43, 57);
    static constexpr int kLevels[4] = {30, 25, 20, 15};
    // The 20 dim entries 234..253 are the ones PULSECOLOR animates.
    for (int k = 0; k < 4; ++k) {
        const int v = kLevels[k];
        set(234 + k, v, 0, 0);
        set(238 + k, 0, v, 0);
        set(242 + k, 0, 0, v);
        set(246 + k, v, v, 0);
        set(250 + k, v, 0, v);
    }
    set(254, 63, 63, 0);
    set(255, 63, 63, 63);
    return p;
}

} // namespace

// Built on the first call and kept for the whole run, so the pointer stays valid.
const uint8_t* default_palette()
{
    static const Palette p = build_palette();
    return p.rgb;
}

// The device is held by reference and its page addresses are fetched once, so it must outlive this
// object and its pages must not move.
Gfx::Gfx(VideoDevice& video, PcKeySource* keys, PointerDevices* pointer)
    : video_(video), keys_(keys), pointer_(pointer), pages_{video.page(0), video.page(1)}
{
}

void Gfx::INITSVGA()
{
    video_.set_graphics_mode(true);
    // Both pages are cleared before the first SHOWPAGE, so no old contents come into view.
    std::memset(pages_[0], 0, kVgaPageBytes);
    std::memset(pages_[1], 0, kVgaPageBytes);
    SETPALETTE(Bytes(default_palette(), 768));
    SHOWPAGE();
}

void Gfx::RESTORETEXT()
{
    video_.set_graphics_mode(false);
}

// Keeps three descriptions of the draw page in step: 0x400 segments of 16 bytes are the 0x4000
// bytes of display_start. draw_page and visible_page look at page_flag alone.
void Gfx::swap_pages()
{
    if (page_flag == 0) {
        VIO_SEG = 0xA400;
        display_start = 0x4000;
        page_flag = 0x400;
    } else {
        VIO_SEG = 0xA000;
        display_start = 0;
        page_flag = 0;
    }
}

// Displays the page just drawn and makes the other one the draw page. Nothing is copied, so the
// new draw page still holds its older picture. The wait comes last, so drawing resumes only after
// a retrace has followed the change.
void Gfx::SHOWPAGE()
{
    video_.set_display_page(page_flag ? 1 : 0);
    swap_pages();
    video_.wait_retrace();
}

void Gfx::SETPALETTE(Bytes pal)
{
    // Whole triples only, at most 256 of them, written from entry 0: 100 bytes set 33 entries.
    const int entries = static_cast<int>(std::min<size_t>(pal.size(), 768) / 3);
    video_.write_palette(0, pal.data(), entries);
}

void Gfx::SETLIMITS(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    LEFTLINE = left;
    TOPLINE = top;
    RIGHTLINE = right;
    BOTTOMLINE = bottom;
    // A row takes 80 bytes in each of the four planes, so four rows take 320. A bottom of 140
    // gives 35 * 320 = 11200.
    clear_count = static_cast<uint16_t>((static_cast<uint16_t>(bottom) >> 2) * 320u);
}

void Gfx::BACKGROUND(int colour)
{
    // clear_count bytes of each plane from the page's start; a count past the
    // page (a bottom beyond 200) stops at the page's end.
    const int per_plane = std::min<int>(clear_count, kVgaPageBytes / 4);
    // One byte in each plane makes four neighbouring pixels here, so 80 bytes a plane are one full
    // row.
    const int rows = per_plane / 80;
    uint8_t* page = draw_page();
    const auto c = static_cast<uint8_t>(colour);
    std::memset(page, c, static_cast<size_t>(rows) * kVgaWidth);
    std::memset(page + rows * kVgaWidth, c, static_cast<size_t>(per_plane % 80) * 4);
}

void Gfx::SETBRIGHTNESS(int level)
{
    // The low byte is read as signed, so 200 becomes -56 and ends as 0.
    const auto v = static_cast<int8_t>(static_cast<uint8_t>(level));
    brightness = static_cast<uint8_t>(v > 6 ? 6 : v < 0 ? 0 : v);
}

// One step of the pulse. The amount added climbs from 0 to 16 by twos and falls back, a cycle of
// 16 calls. It starts from the default palette each time, so nothing accumulates; the brightest
// level, 30, reaches 46.
void Gfx::PULSECOLOR()
{
    const uint8_t* pal = default_palette();
    for (int i = 0; i < 60; ++i) {
        const uint8_t v = pal[234 * 3 + i];
        // Components at 0 stay 0, which keeps a pure red from turning grey.
        pulse_work[i] = v ? static_cast<uint8_t>(v + pulse_amount) : 0;
    }
    video_.write_palette(234, pulse_work, 20);
    if (pulse_direction == 0) {
        pulse_amount = static_cast<uint8_t>(pulse_amount + 2);
        if (pulse_amount >= 16)
            pulse_direction = 1;
    } else {
        pulse_amount = static_cast<uint8_t>(pulse_amount - 2);
        if (static_cast<int8_t>(pulse_amount) <= 0)
            pulse_direction = 0;
    }
}

// Like the other two fades, works from the default palette, not from one given to SETPALETTE, and
// rewrites all 256 entries. The result depends on level alone, whose low byte counts.
void Gfx::GOBLACK(int level)
{
    const unsigned keep = 255u - static_cast<uint8_t>(level);
    const uint8_t* pal = default_palette();
    uint8_t out[768];
    // Level 255 gives black. Level 0 is not quite the palette itself: 63 * 255 >> 8 is 62.
    for (int i = 0; i < 768; ++i)
        out[i] = static_cast<uint8_t>((pal[i] * keep) >> 8);
    video_.write_palette(0, out, 256);
}

void Gfx::GOWHITE(int level)
{
    const unsigned l = static_cast<uint8_t>(level);
    const uint8_t* pal = default_palette();
    uint8_t out[768];
    // Moves each component part of its way to 63: 21 at level 128 gains 42 * 128 >> 8 = 21 and
    // becomes 42. Level 0 leaves the palette exact.
    for (int i = 0; i < 768; ++i)
        out[i] = static_cast<uint8_t>(pal[i] + (((63u - pal[i]) * l) >> 8));
    video_.write_palette(0, out, 256);
}

void Gfx::GORED(int level)
{
    const unsigned l = static_cast<uint8_t>(level);
    const unsigned keep = 255u - l;
    const uint8_t* pal = default_palette();
    uint8_t out[768];
    // Red rises as in GOWHITE while green and blue sink as in GOBLACK, so level 255 turns black
    // into 62, 0, 0.
    for (int i = 0; i < 768; i += 3) {
        out[i] = static_cast<uint8_t>(pal[i] + (((63u - pal[i]) * l) >> 8));
        out[i + 1] = static_cast<uint8_t>((pal[i + 1] * keep) >> 8);
        out[i + 2] = static_cast<uint8_t>((pal[i + 2] * keep) >> 8);
    }
    video_.write_palette(0, out, 256);
}

} // namespace lyrovane::gfx
