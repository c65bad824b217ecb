// The graphics and input library: a 320x200 256-colour screen of two pages
// (draw page and visible page), its palette and clip limits, pixels, lines and
// bitmaps, proportional fonts and a one-line text input, mouse and joystick
// flags, polygons, discs, a horizon and 3-D objects.
//
// One Gfx holds the whole library state under its historical names; a
// program makes one, tests make fresh ones. It reaches the PC only through
// the host interfaces of host/devices/pc_devices.h. Drawing never allocates.
//
// The routines check nothing, as on the PC, but they never touch memory
// outside the pages or the data they are given: a pixel that would land off
// the 320x200 page is dropped, data is read only inside its span.
// Single-threaded: call everything from one thread.
#pragma once
#include "host/devices/pc_devices.h"

#include <cstdint>
#include <span>

namespace lyrovane::gfx {

using Bytes = std::span<const uint8_t>;

// The library's constant tables (angles in 1/256 turns).
struct Tables {
    int16_t sine[256];
    int16_t cosine[256];
    uint8_t arcsine[256];
    int16_t tangent[256];
    int16_t secant[256];
    uint16_t squares[256];
};
const Tables& tables();

// The 768-byte palette INITSVGA loads and the fades start from.
const uint8_t* default_palette();

// The eight corners of the cube of side 100 that choose a 3-D object's
// drawing order: x, y, z, polar angle, polar radius.
struct CubeCorner {
    int16_t x, y, z, angle, radius;
};
extern const CubeCorner kBoundingCube[8];

// Table square root: within 1 of the root for q up to 16384.
int16_t table_sqrt(uint16_t q);
// Angle of (a, b), a ~ r sin, b ~ r cos, in 1/256 turns.
uint8_t pair_angle(int16_t a, int16_t b, uint16_t r);

class Gfx {
public:
    explicit Gfx(VideoDevice& video, PcKeySource* keys = nullptr, PointerDevices* pointer = nullptr);
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Display pages, palette and limits.
    void INITSVGA();
    void RESTORETEXT();
    void SHOWPAGE();
    void SETPALETTE(Bytes pal);
    void SETLIMITS(int16_t left, int16_t top, int16_t right, int16_t bottom);
    void BACKGROUND(int colour);
    void SETBRIGHTNESS(int level);
    void PULSECOLOR();
    void GOBLACK(int level);
    void GOWHITE(int level);
    void GORED(int level);

    // Pixels, lines and bitmaps.
    void PUTPIXXY(int16_t x, int16_t y, int colour);
    void PUTPIXXYV(int16_t x, int16_t y, int colour);
    uint16_t GETPIXXY(int16_t x, int16_t y);
    void VLINE(int16_t x, int16_t y, int16_t length, int colour);
    void HLINE(int16_t x, int16_t y, int16_t length, int colour);
    void BITMAP(Bytes columns, int16_t x, int16_t y, uint16_t scale, int16_t width);
    void BITMAPFS(Bytes bitmap, int16_t y);

    // Fonts and text input.
    void INITFONT(Bytes font);
    void FONTPRINT(const char* text, int16_t x, int16_t y);
    void CFONTPRINT(const char* text, int16_t x, int16_t y, int colour);
    int16_t FONTLENGTH(const char* text) const;
    // buffer needs maxlen + 2 bytes; a smaller one lowers the maximum.
    void INITFONTINPUT(std::span<uint8_t> buffer, int16_t x, int16_t y, uint16_t maxlen, int colour);
    int16_t FONTINPUT();

    // Input devices.
    void INITINTERFACE();
    void GETINTERFACE();

    // Lines, polygons and 3-D objects.
    void LINE(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour);
    void TRIANGLE(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int colour, int dither);
    void TRAPEZOID(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4, int16_t y4,
                   int colour, int dither);
    void CIRCLE(int16_t x, int16_t y, int16_t r, int colour);
    void HORIZONLINE(int16_t pitch, int16_t roll, int solid, int graded);
    void OBJECT3D(std::span<uint8_t> object, int16_t x, int16_t y, int16_t size, int16_t a5, int16_t p2, int16_t p1,
                  int colour, int16_t a9, int16_t p4, int16_t p5);

    uint8_t* draw_page() { return pages_[page_flag ? 1 : 0]; }
    uint8_t* visible_page() { return pages_[page_flag ? 0 : 1]; }

    // Display pages, palette and limits.
    uint16_t VIO_SEG = 0xA000;
    uint16_t display_start = 0; // of the draw page
    uint16_t page_flag = 0; // 400h while page 1 is the draw page
    int16_t LEFTLINE = 0;
    int16_t TOPLINE = 0;
    int16_t RIGHTLINE = 320;
    int16_t BOTTOMLINE = 140;
    uint16_t clear_count = 11200; // bytes a plane that BACKGROUND fills
    uint8_t brightness = 1;
    uint8_t pulse_amount = 0;
    uint8_t pulse_direction = 0; // 0 rising, 1 falling
    uint8_t pulse_work[60] = {};

    // Polygons and 3-D objects.
    uint8_t dither_byte = 1;
    uint8_t last_face_colour = 0;

    // Fonts and text input.
    Bytes font;
    uint8_t space_width = 0;
    static constexpr uint16_t kInputFinished = 65000;
    struct TextInput {
        std::span<uint8_t> buffer;
        int16_t x = 0, y = 0;
        uint16_t maxlen = 0;
        uint8_t colour = 0;
        uint16_t length = kInputFinished;
    } input;

    // Input devices.
    uint8_t JSFLAG = 0;
    uint8_t MOUSEFLAG = 0;
    uint8_t KBFLAG = 0;
    int16_t MOUSEX = 0, MOUSEY = 0;
    int16_t MOUSEXMIN = 0, MOUSEXMAX = 0, MOUSEYMIN = 0, MOUSEYMAX = 0;
    int16_t JOYSTICKX = 0, JOYSTICKY = 0;
    int16_t JOYSTICKXMIN = 0, JOYSTICKXMAX = 0, JOYSTICKYMIN = 0, JOYSTICKYMAX = 0;
    uint8_t UPARROWFLAG = 0;
    uint8_t DOWNARROWFLAG = 0;
    uint8_t LEFTARROWFLAG = 0;
    uint8_t RIGHTARROWFLAG = 0;
    uint8_t BUTTON1 = 0;
    uint8_t BUTTON2 = 0;

private:
    void swap_pages();
    void print(const char* text, int x, int y, uint8_t colour);
    // The glyph of code c, or an empty span when the font has none (or it
    // would run past the font's end).
    Bytes glyph(uint8_t c) const;
    void line(int x1, int y1, int x2, int y2, uint8_t colour, int bottom);
    void triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t colour, int bottom);
    // Rows t..b of column x, cut to the limits; dithered by dither_byte.
    void span(int x, int t, int b, uint8_t colour, bool dithered);
    void plot_clipped(int x, int y, uint8_t colour, int bottom);
    void set_flags(int16_t x, int16_t y, int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax);

    VideoDevice& video_;
    PcKeySource* keys_;
    PointerDevices* pointer_;
    uint8_t* pages_[2];
};

} // namespace lyrovane::gfx
