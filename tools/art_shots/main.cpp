// art-shots: the artwork drawn through the graphics library onto a page and
// saved as 3x PNG screenshots (960x720, the 4:3 picture) for docs/.
//
//   art-shots OUTDIR
//
// Writes font.png, staff.png, strip.png, figure.png, dialog.png, help1.png,
// help2.png, title1.png, title2.png, title3.png and icon.png. The stars behind the
// transparent areas are a fixed sprinkle of pixels, not the starfield.
#include "base/shown_name.h"
#include "assets/art.h"
#include "gfx/gfx.h"
#include "host/platform/vga_display.h"
#include "base/bytes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace lyrovane;

namespace {

int word(art::Bytes b, size_t at)
{
    return lyrovane::le16(&b[at]);
}

// Frame k of a figure record at (x, y), centred by its own height.
void draw_frame(gfx::Gfx& g, art::Bytes fig, int k, int x, int y, int scale)
{
    const size_t off = static_cast<size_t>(word(fig, 10 + 2 * static_cast<size_t>(k)));
    const int w = word(fig, off), h = word(fig, off + 2);
    g.BITMAP(fig.subspan(off + 4), static_cast<int16_t>(x), static_cast<int16_t>(y + (w - h) * scale / 512),
             static_cast<uint16_t>(scale), static_cast<int16_t>(w));
}

void stars(gfx::Gfx& g)
{
    uint32_t r = 12345;
    for (int i = 0; i < 180; ++i) {
        r = r * 1103515245u + 12345u;
        const int x = static_cast<int>((r >> 8) % 318) + 1;
        r = r * 1103515245u + 12345u;
        const int y = static_cast<int>((r >> 8) % 198) + 1;
        g.PUTPIXXY(static_cast<int16_t>(x), static_cast<int16_t>(y), (i % 3 == 0) ? 17 : (i % 3 == 1) ? 12 : 7);
    }
}

void centred(gfx::Gfx& g, const char* t, int y, int colour = 0)
{
    g.CFONTPRINT(t, static_cast<int16_t>(160 - g.FONTLENGTH(t) / 2), static_cast<int16_t>(y), colour);
}

// A staff screen as the editor draws it: white, the grand staff, the strip.
void staff_screen(gfx::Gfx& g)
{
    g.BACKGROUND(255);
    g.BITMAPFS(art::staff_strip(), 158);
    for (int k = 0; k <= 10; ++k)
        if (k != 5)
            g.HLINE(0, static_cast<int16_t>(42 + 6 * k), 320, 0);
}

void note(gfx::Gfx& g, int x, std::initializer_list<int> ys, int d, int colour = 0)
{
    int top = 200, bottom = 0;
    for (int y : ys) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        if (y == 59)
            g.HLINE(static_cast<int16_t>(x - 6), 72, 18, 0);
        for (int v = 23; y < 26 && v >= y; v -= 6)
            g.HLINE(static_cast<int16_t>(x - 6), static_cast<int16_t>(v + 13), 18, 0);
        for (int v = 95; y > 92 && v <= y; v += 6)
            g.HLINE(static_cast<int16_t>(x - 6), static_cast<int16_t>(v + 13), 18, 0);
        g.CFONTPRINT(d < 16 ? "$" : "%", static_cast<int16_t>(x), static_cast<int16_t>(y), colour);
        if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16 && d != 32)
            g.CFONTPRINT(".", static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 1), colour);
    }
    if (d >= 32)
        return;
    // As the editor draws stems: down (left of the heads, flags below) when
    // the head farthest from its staff's middle line (row 41, or 77 below
    // middle C) is on or above it.
    auto above = [](int y) { return (y <= 59 ? 41 : 77) - y; };
    const int a = above(top), b = above(bottom);
    const int16_t shade = static_cast<int16_t>(colour + 35);
    if ((std::abs(a) >= std::abs(b) ? a : b) >= 0) {
        if (bottom != top)
            g.VLINE(static_cast<int16_t>(x), static_cast<int16_t>(top + 14), static_cast<int16_t>(bottom - top), shade);
        if (d < 8)
            g.CFONTPRINT(d < 2       ? "<"
                             : d < 4 ? ";"
                                     : ",",
                         static_cast<int16_t>(x), static_cast<int16_t>(bottom + 14), colour);
        else
            g.VLINE(static_cast<int16_t>(x), static_cast<int16_t>(bottom + 14), 15, shade);
        return;
    }
    if (bottom != top)
        g.VLINE(static_cast<int16_t>(x + 6), static_cast<int16_t>(top + 12), static_cast<int16_t>(bottom - top), shade);
    if (d < 8)
        g.CFONTPRINT(d < 2       ? ")"
                         : d < 4 ? "("
                                 : "*",
                     static_cast<int16_t>(x + 6), static_cast<int16_t>(top - 9), colour);
    else
        g.VLINE(static_cast<int16_t>(x + 6), static_cast<int16_t>(top - 2), 15, shade);
}

bool save(VgaDisplay& d, gfx::Gfx& g, const std::string& dir, const char* name)
{
    g.SHOWPAGE();
    std::string why;
    if (!d.save_png(dir + "/" + name, 3, why)) {
        std::fprintf(stderr, "art-shots: %s: %s\n", name, shown_name(why).c_str()); // it names the file
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: art-shots OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    VgaDisplay display(false);
    gfx::Gfx g(display);
    g.INITSVGA();
    g.SETLIMITS(1, 1, 320, 200);
    g.INITFONT(art::editor_font());
    bool ok = true;

    // The font: letters in three colours, digits, the symbols, the cursor.
    g.BACKGROUND(0);
    g.CFONTPRINT("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4, 4, 0);
    g.CFONTPRINT("abcdefghijklmnopqrstuvwxyz", 4, 24, 54);
    g.CFONTPRINT("0123456789-?", 4, 48, 18);
    g.CFONTPRINT("WARNING:Music not saved.", 4, 68, 36);
    const char* symbols = "!#$%&()*+,.:;<=>@[]^{}";
    int x = 6;
    for (const char* s = symbols; *s; ++s) {
        const char one[2] = {*s, 0};
        g.CFONTPRINT(one, static_cast<int16_t>(x), 98, 0);
        x += g.FONTLENGTH(one) + 5;
    }
    for (int k = 0; k < 8; ++k) {
        const char one[2] = {static_cast<char>(0xFF - k), 0};
        g.CFONTPRINT(one, static_cast<int16_t>(8 + 22 * k), 140, 0);
        g.CFONTPRINT(one, static_cast<int16_t>(8 + 22 * k), 160, 90);
    }
    centred(g, "Press any key", 180, 238);
    ok &= save(display, g, dir, "font.png");

    // The staff screen with clefs, a key signature of one sharp, notes,
    // chords, rests, bar and repeat lines, and the cursor mark.
    staff_screen(g);
    g.CFONTPRINT("&", 2, 38, 0);
    g.CFONTPRINT(">", 2, 74, 0);
    g.CFONTPRINT(":", 22, 80, 0);
    g.CFONTPRINT("#", 30, 71, 0);
    g.CFONTPRINT("#", 30, 29, 0);
    g.VLINE(104, 42, 60, 35);
    g.VLINE(103, 42, 60, 35);
    g.VLINE(106, 42, 60, 35);
    g.CFONTPRINT(":", 108, 80, 0);
    g.CFONTPRINT(":", 108, 44, 0);
    note(g, 120, {44}, 8);
    note(g, 150, {59, 53, 47}, 8);
    g.VLINE(170, 42, 60, 35);
    note(g, 185, {41}, 12, 18);
    g.CFONTPRINT("#", 173, 41, 18);
    note(g, 215, {38}, 4, 18);
    g.CFONTPRINT("}", 245, 38, 0);
    g.CFONTPRINT("}", 245, 74, 0);
    note(g, 275, {71, 65}, 3);
    g.CFONTPRINT("^", 275, 150, 30);
    ok &= save(display, g, dir, "staff.png");

    // The strip alone on the editor's white.
    g.BACKGROUND(255);
    g.BITMAPFS(art::staff_strip(), 158);
    ok &= save(display, g, dir, "strip.png");

    // The fifteen frames at three quarters of their size, each centred on
    // its own row by the dialogs' height correction.
    const art::Bytes fig = art::figure();
    g.BACKGROUND(0);
    const int widths[15] = {75, 65, 55, 45, 35, 25, 15, 15, 15, 25, 35, 45, 55, 65, 75};
    int fx = 4, fy = 34;
    for (int k = 0; k < 15; ++k) {
        const int w = widths[k] * 3 / 4;
        if (fx + w > 318) {
            fx = 4;
            fy += 64;
        }
        draw_frame(g, fig, k, fx + w / 2, fy, 192);
        fx += w + 6;
    }
    ok &= save(display, g, dir, "figure.png");

    // A dialog: the starfield's place, the figure at (30, 40), the lines.
    g.BACKGROUND(0);
    stars(g);
    draw_frame(g, fig, 0, 30, 40, 256);
    centred(g, "WARNING:Music not saved.", 80);
    centred(g, "Exit to DOS Anyway", 100);
    centred(g, "Y or N", 120);
    ok &= save(display, g, dir, "dialog.png");

    const char* names[5] = {"help1.png", "help2.png", "title1.png", "title2.png", "title3.png"};
    for (int i = 0; i < 5; ++i) {
        g.BACKGROUND(0);
        stars(g);
        g.BITMAPFS(i < 2 ? art::help_page(i + 1) : art::title_picture(i - 1), 0);
        ok &= save(display, g, dir, names[i]);
    }

    // The suite's icon: the dialogs' figure, its first frame at full size,
    // alone on black (tools/make_icons.sh cuts it out).
    g.BACKGROUND(0);
    draw_frame(g, fig, 0, 160, 60, 256);
    ok &= save(display, g, dir, "icon.png");
    g.RESTORETEXT();
    return ok ? 0 : 1;
}
