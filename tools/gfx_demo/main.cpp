// gfx-demo: every routine of the graphics library on one animated screen,
// in a window. Keys are logged on standard output, one line each:
// "key N flags F" for a plain key, "key ext N flags F" for an extended one
// (F the shift flags in hex), and the mouse as "mouse X Y buttons B" when it
// changes (screen pixels). Esc or closing the window ends it.
//
//   gfx-demo [--frames N] [--screenshot FILE.png]
//
// --frames ends after N frames; --screenshot saves the last frame (at 4:3,
// 640x480) and needs no display.
#include "base/shown_name.h"
#include "gfx/gfx.h"
#include "machine/pc_machine.h"
#include "tools/gfx_demo/demo_assets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace lyrovane;

namespace {

struct Assets {
    std::vector<uint8_t> font = demo::make_font();
    std::vector<uint8_t> sprite = demo::make_sprite();
    std::vector<uint8_t> cube = demo::make_cube();
};

void frame_box(gfx::Gfx& g, int x0, int y0, int x1, int y1)
{
    g.HLINE(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1 - x0 + 1), 8);
    g.HLINE(static_cast<int16_t>(x0), static_cast<int16_t>(y1), static_cast<int16_t>(x1 - x0 + 1), 8);
    g.VLINE(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(y1 - y0 + 1), 8);
    g.VLINE(static_cast<int16_t>(x1), static_cast<int16_t>(y0), static_cast<int16_t>(y1 - y0 + 1), 8);
}

void draw(gfx::Gfx& g, Assets& a, int t, const char* key_text)
{
    g.SETLIMITS(1, 1, 320, 200);
    g.BACKGROUND(0);

    // Horizon, its own limits as a panel.
    g.SETLIMITS(2, 2, 106, 63);
    g.HORIZONLINE(static_cast<int16_t>((t / 4) % 24 - 12), static_cast<int16_t>(t & 0xFF), 130, 123);
    // The palette: 256 colours in 16 rows.
    g.SETLIMITS(1, 1, 320, 200);
    for (int c = 0; c < 256; ++c)
        for (int r = 0; r < 3; ++r)
            g.HLINE(static_cast<int16_t>(112 + (c % 16) * 6), static_cast<int16_t>(4 + (c / 16) * 3 + r), 6, c);
    // The turning cube.
    g.SETLIMITS(215, 2, 319, 63);
    g.OBJECT3D(a.cube, 267, 32, 190, static_cast<int16_t>(t), static_cast<int16_t>(t / 2),
               static_cast<int16_t>(t * 3 / 4), 0, 0, 0, 0);

    // Lines fanning out.
    g.SETLIMITS(2, 66, 106, 128);
    for (int i = 0; i < 16; ++i) {
        const int ang = (i * 16 + t) & 0xFF;
        const gfx::Tables& tb = gfx::tables();
        g.LINE(54, 97, static_cast<int16_t>(54 + tb.sine[ang] * 40 / 256),
               static_cast<int16_t>(97 + tb.cosine[ang] * 28 / 256), static_cast<int>(198 + i));
    }
    // Triangles solid and in a checkerboard, and a trapezoid.
    g.SETLIMITS(108, 66, 212, 128);
    g.TRIANGLE(112, 124, 140, 70, 160, 118, 54, 0);
    g.TRIANGLE(150, 72, 186, 76, 166, 124, 90, 0x0F);
    g.TRAPEZOID(180, 90, 208, 70, 188, 124, 210, 110, 150, 0);
    // Discs.
    g.SETLIMITS(214, 66, 319, 128);
    g.CIRCLE(240, 97, 24, 40);
    g.CIRCLE(280, 90, static_cast<int16_t>(10 + (t / 3) % 12), 112);
    g.CIRCLE(300, 118, 14, 76); // cut by the panel's edges
    // Bitmaps at five scales.
    g.SETLIMITS(1, 1, 320, 200);
    const uint16_t scales[5] = {128, 256, 384, 512, 640};
    const int xs[5] = {14, 40, 76, 122, 182};
    for (int i = 0; i < 5; ++i)
        g.BITMAP(a.sprite, static_cast<int16_t>(xs[i]), 150, scales[i], demo::kSpriteWidth);
    // The pulsing colours 234..253.
    for (int c = 0; c < 20; ++c)
        for (int r = 0; r < 4; ++r)
            g.HLINE(static_cast<int16_t>(236 + 4 * c), static_cast<int16_t>(134 + r), 3, 234 + c);
    g.SETBRIGHTNESS(1);

    // Text in the colours of the ramps.
    const char* names[7] = {"blue", "red", "green", "yellow", "pink", "cyan", "grey"};
    const int offsets[7] = {0, 18, 36, 54, 72, 90, 238};
    int x = 4;
    for (int i = 0; i < 7; ++i) {
        g.CFONTPRINT(names[i], static_cast<int16_t>(x), 164, offsets[i]);
        x += g.FONTLENGTH(names[i]) + 1 + 6;
    }
    char line[64];
    std::snprintf(line, sizeof line, "Key: %s %c", key_text, static_cast<char>(0xF8 + (7 - (t / 4) % 8)));
    g.FONTPRINT(line, static_cast<int16_t>(160 - g.FONTLENGTH(line) / 2), 182);

    frame_box(g, 0, 0, 107, 64);
    frame_box(g, 107, 0, 213, 64);
    frame_box(g, 213, 0, 319, 64);
    frame_box(g, 0, 64, 107, 129);
    frame_box(g, 107, 64, 213, 129);
    frame_box(g, 213, 64, 319, 129);
}

} // namespace

int main(int argc, char** argv)
{
    long frames = -1;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: gfx-demo [--frames N] [--screenshot FILE.png]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    PcMachine machine(PcMachineOptions{screenshot.empty(), false});
    VgaDisplay& display = machine.display();
    PcKeyboard& keyboard = machine.keyboard();
    std::string why;
    if (screenshot.empty() && !machine.open_window("Lyrovane graphics demo", why)) {
        std::fprintf(stderr, "gfx-demo: %s\n", why.c_str());
        return 1;
    }
    if (!screenshot.empty() && frames < 0)
        frames = 90;

    Assets assets;
    gfx::Gfx& g = machine.graphics();
    g.INITSVGA();
    g.SETLIMITS(1, 1, 320, 200);
    g.INITFONT(assets.font);
    g.INITINTERFACE();

    char key_text[32] = "none";
    for (int t = 0; frames < 0 || t < frames; ++t) {
        bool quit = keyboard.take_close_request();
        while (keyboard.key_waiting()) {
            const uint8_t code = keyboard.read_key();
            if (code == 0) {
                const uint8_t scan = keyboard.read_key();
                std::printf("key ext %d flags %02X\n", scan, keyboard.shift_flags());
                std::snprintf(key_text, sizeof key_text, "ext %d", scan);
            } else {
                std::printf("key %d flags %02X\n", code, keyboard.shift_flags());
                std::snprintf(key_text, sizeof key_text, "%d", code);
                if (code == 27)
                    quit = true;
            }
        }
        if (quit)
            break;
        g.GETINTERFACE();
        static int16_t last_x = -1, last_y = -1;
        static int last_buttons = -1;
        const int buttons = g.BUTTON1 | g.BUTTON2 << 1;
        if (g.MOUSEFLAG && (g.MOUSEX != last_x || g.MOUSEY != last_y || buttons != last_buttons)) {
            std::printf("mouse %d %d buttons %d\n", g.MOUSEX, g.MOUSEY, buttons);
            last_x = g.MOUSEX;
            last_y = g.MOUSEY;
            last_buttons = buttons;
        }
        draw(g, assets, t, key_text);
        g.PULSECOLOR();
        g.SHOWPAGE();
    }
    if (!screenshot.empty()) {
        // SHOWPAGE has shown the last frame: the visible page holds it.
        if (!display.save_png(screenshot, 2, why)) {
            std::fprintf(stderr, "gfx-demo: %s\n", shown_name(why).c_str()); // it names the file
            return 1;
        }
    }
    g.RESTORETEXT();
    return 0;
}
