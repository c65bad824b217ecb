// The VGA in memory, its PNG screenshots, and the window under SDL's dummy driver.
#include "host/platform/pc_pointer.h"
#include "host/platform/png_writer.h"
#include "host/platform/vga_display.h"
#include "host/platform/frame_scaler.h"
#include "host/platform/private/sdl_video.h"

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lyrovane {
namespace {

// rgb holds three bytes a pixel, rows from the top down with the filter bytes taken out, so pixel
// (x, y) starts at (y * width + x) * 3.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// PNG stores its numbers with the high byte first: the bytes 00 00 01 40 give 320. Each byte is
// widened before its shift, since a plain int would overflow when a byte of 128 or more moves up
// by 24.
uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reads back what write_png writes: one IDAT, filter 0 on every row; checks
// every chunk's CRC.
bool read_png(const std::string& path, Png& out)
{
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() < 8 || !std::equal(kSig, kSig + 8, d.begin()))
        return false;
    std::vector<uint8_t> idat;
    // A chunk is a length, a four-letter type, the data and a CRC, so 12 bytes surround the data.
    // The loop condition makes sure the length can be read; the check after it makes sure the data
    // and CRC are there too.
    for (size_t at = 8; at + 12 <= d.size();) {
        const uint32_t len = be32(&d[at]);
        if (at + 12 + len > d.size())
            return false;
        const std::string type(d.begin() + long(at + 4), d.begin() + long(at + 8));
        // The CRC covers the type and the data but not the length, hence the start at + 4 and the
        // count len + 4.
        if (crc32(0, &d[at + 4], len + 4) != be32(&d[at + 8 + len]))
            return false;
        if (type == "IHDR") {
            out.width = int(be32(&d[at + 8]));
            out.height = int(be32(&d[at + 12]));
            // Bit depth 8 and colour type 2 mean plain RGB, the one layout the row copy below can
            // take.
            if (d[at + 16] != 8 || d[at + 17] != 2)
                return false;
        } else if (type == "IDAT") {
            // The compressed data is only gathered here and inflated at IEND, when the size from
            // IHDR is known.
            idat.insert(idat.end(), d.begin() + long(at + 8), d.begin() + long(at + 8 + len));
        } else if (type == "IEND") {
            // Each row has one filter byte before its pixels: 320x200 makes 961 * 200 = 192200
            // bytes.
            std::vector<uint8_t> raw(size_t(out.width * 3 + 1) * size_t(out.height));
            uLongf n = raw.size();
            // n goes in as the room in raw and comes back as the bytes written. A stream that is
            // too long makes uncompress fail, and one that is too short leaves n smaller than the
            // buffer.
            if (uncompress(raw.data(), &n, idat.data(), uLong(idat.size())) != Z_OK || n != raw.size())
                return false;
            out.rgb.assign(size_t(out.width) * out.height * 3, 0);
            for (int y = 0; y < out.height; ++y) {
                // Filter 0 means the bytes are stored as they are, so a row can be copied without
                // adding its neighbours back in.
                if (raw[size_t(y) * (out.width * 3 + 1)] != 0)
                    return false;
                std::copy_n(&raw[size_t(y) * (out.width * 3 + 1) + 1], out.width * 3,
                            &out.rgb[size_t(y) * out.width * 3]);
            }
            return true;
        }
        at += 12 + len;
    }
    // The chunks ran out before an IEND, so the file counts as broken even if its pixels arrived.
    return false;
}

// The process id keeps test runs that go on at the same time from writing over each other's files.
std::string temp_path(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/lyrovane_" + std::to_string(getpid()) + "_" + name;
}

TEST(VgaDisplay, ShownPageThroughTheSixBitPalette)
{
    VgaDisplay vga(false);
    vga.set_graphics_mode(true);
    const uint8_t pal[6] = {63, 0, 32, 1, 2, 3};
    // Two entries are written from 7 on: colour 7 becomes (63, 0, 32) and colour 8 becomes (1, 2,
    // 3). The two pages then show one each in their first pixel, which tells them apart.
    vga.write_palette(7, pal, 2);
    vga.page(0)[0] = 7;
    vga.page(1)[0] = 8;
    std::vector<uint8_t> rgb(kVgaPageBytes * 3);
    vga.visible_rgb(rgb.data());
    // Six bits widen to eight by repeating the top bits at the bottom: 63 << 2 | 63 >> 4 is 252 |
    // 3 = 255, so full brightness stays full.
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 130); // 32 << 2 | 32 >> 4
    EXPECT_EQ(rgb[3], 0); // colour 0 is still black
    // Page 1 has colour 8 in its first pixel. Its 1 becomes 4 and its 3 becomes 12, as the bits
    // shifted down by 4 are zero for values under 16.
    vga.set_display_page(1);
    vga.visible_rgb(rgb.data());
    EXPECT_EQ(rgb[0], 4);
    EXPECT_EQ(rgb[2], 12);
    // Outside graphics mode the first pixel's blue must fall from 12 to 0.
    vga.set_graphics_mode(false);
    vga.visible_rgb(rgb.data());
    EXPECT_EQ(rgb[2], 0);
}

TEST(VgaDisplay, PaletteWritesPastTheLastEntryAreDropped)
{
    VgaDisplay vga(false);
    std::vector<uint8_t> pal(30, 63);
    // Ten entries from 250 would reach 259, but the table ends at 255. The six that fit are
    // stored, and entry 249 just before them stays untouched.
    vga.write_palette(250, pal.data(), 10);
    EXPECT_EQ(vga.palette()[3 * 255 + 2], 63);
    EXPECT_EQ(vga.palette()[3 * 249], 0);
}

TEST(VgaDisplay, ScreenshotsNativeAndFourToThree)
{
    setenv("LYROVANE_SCALE_MODE", "nearest", 1); // the rows below are nearest neighbour's
    VgaDisplay vga(false);
    vga.set_graphics_mode(true);
    const uint8_t white[3] = {63, 63, 63};
    vga.write_palette(1, white, 1);
    vga.page(0)[0] = 1; // top-left pixel
    vga.page(0)[199 * 320 + 319] = 1; // bottom-right
    std::string why;
    const std::string native = temp_path("native.png"), wide = temp_path("wide.png");
    // Scale 0 gives the screen's own 320x200. Scale 2 doubles the width to 640 and stretches the
    // 200 rows to 480, a 4:3 picture.
    ASSERT_TRUE(vga.save_png(native, 0, why)) << why;
    ASSERT_TRUE(vga.save_png(wide, 2, why)) << why;
    Png a, b;
    ASSERT_TRUE(read_png(native, a));
    ASSERT_TRUE(read_png(wide, b));
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 200);
    EXPECT_EQ(a.rgb[0], 255);
    EXPECT_EQ(a.rgb[3], 0);
    EXPECT_EQ(a.rgb.back(), 255);
    EXPECT_EQ(b.width, 640);
    EXPECT_EQ(b.height, 480);
    // Pixel rows 0 and 199 cover 2.4 rows of the 4:3 picture: 3 or 2 of them.
    auto lit = [&](int x, int y) { return b.rgb[(size_t(y) * 640 + x) * 3] == 255; };
    // The expected rows fit y * 200 / 480 rounded down: output rows 0 to 2 give source row 0 and
    // row 3 gives row 1, while 477 gives 198 and 478 gives 199. The first pixel is thus three rows
    // high and the last one two.
    EXPECT_TRUE(lit(0, 0) && lit(1, 0) && lit(0, 1) && lit(1, 2));
    EXPECT_FALSE(lit(2, 0) || lit(0, 3));
    EXPECT_TRUE(lit(639, 479) && lit(638, 478));
    EXPECT_FALSE(lit(639, 477));
    unsetenv("LYROVANE_SCALE_MODE");
    std::remove(native.c_str());
    std::remove(wide.c_str());
}

TEST(VgaDisplay, UnwritablePlaceSaysSo)
{
    VgaDisplay vga(false);
    std::string why;
    EXPECT_FALSE(vga.save_png("/nonexistent-dir/x.png", 0, why));
    EXPECT_NE(why, "");
}

TEST(VgaDisplay, ScaleSetting)
{
    setenv("LYROVANE_SCALE", "5", 1);
    // window_scale is static, so the setting can be checked without a display object.
    EXPECT_EQ(VgaDisplay::window_scale(), 5);
    unsetenv("LYROVANE_SCALE");
}

TEST(VgaDisplay, WindowUnderTheDummyDriver)
{
    // SDL chooses its video driver when video starts, so the variable has to be set before open.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    VgaDisplay vga(false);
    PcKeyboard kb;
    PcPointer mouse(&vga);
    std::string why;
    EXPECT_FALSE(mouse.mouse_reset()); // no window yet: no mouse
    if (!vga.open("test", why))
        GTEST_SKIP() << why;
    // Attached before any event is pushed, so that the events below have a keyboard and a mouse to
    // go to.
    vga.attach(&kb, &mouse);
    EXPECT_TRUE(mouse.mouse_reset());
    vga.set_graphics_mode(true);
    vga.wait_retrace();
    vga.wait_retrace();
    EXPECT_EQ(vga.retraces(), 2u);
    EXPECT_FALSE(kb.key_waiting());
    // Key events reach the keyboard with their own modifiers; Alt+Enter
    // is the window's, and leaves no key.
    auto key = [](SDL_Scancode sc, SDL_Keycode sym, uint16_t mod) {
        // The event starts zeroed, so the fields not set here hold no stray values. SDL_PushEvent
        // copies it into the queue, and the local may go out of scope.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };
    key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    ASSERT_TRUE(kb.key_waiting());
    // Ctrl+PageUp has no character, so it reads as two values in the PC manner: a 0 first, then
    // the scan code 132.
    EXPECT_EQ(kb.read_key(), 0);
    EXPECT_EQ(kb.read_key(), 132);
    // 0x04 is the Ctrl bit. The Alt of the later Enter must not show here, as the flags go with
    // the key that was read.
    EXPECT_EQ(kb.shift_flags(), 0x04);
    EXPECT_FALSE(kb.key_waiting());
    EXPECT_TRUE(vga.fullscreen());
    // The mouse follows the pointer in screen pixels.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 200;
    motion.motion.y = 120; // of 240 logical rows: screen row 100
    SDL_PushEvent(&motion);
    // 9 is a value the test never expects, so the 0 afterwards proves that mouse_read wrote the
    // buttons.
    uint16_t buttons = 9;
    int16_t mx = 0, my = 0;
    mouse.mouse_read(buttons, mx, my);
    EXPECT_EQ(mx, 200);
    EXPECT_EQ(my, 100);
    EXPECT_EQ(buttons, 0);
    // Held modifiers follow presses and releases, keys or not: Ctrl alone.
    auto mod_event = [](Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };
    mod_event(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL);
    // held_flags is checked after a pump, which takes the pushed event out of SDL's queue.
    vga.pump();
    EXPECT_EQ(kb.held_flags() & 0x04, 0x04);
    EXPECT_FALSE(kb.key_waiting()) << "Ctrl alone is no key";
    mod_event(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE);
    vga.pump();
    EXPECT_EQ(kb.held_flags(), 0);
    // A close request from the window manager reaches the keyboard.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    vga.pump();
    EXPECT_TRUE(kb.take_close_request());
    vga.close();
    EXPECT_FALSE(vga.is_open());
    unsetenv("SDL_VIDEODRIVER");
}

} // namespace
} // namespace lyrovane

using lyrovane::FrameScaler;
using lyrovane::picture_rect;
using lyrovane::PictureRect;
using lyrovane::scale_mode_from_env;
using lyrovane::ScaleMode;

namespace {

// One white row (or column) on black through the scaler: the light each
// output column (row) gets, in 1/255 of a pixel.
std::vector<uint32_t> picture(int row, int column)
{
    // Pixels are 0xAARRGGBB, so this is opaque black.
    std::vector<uint32_t> src(320 * 200, 0xFF000000u);
    // A negative index leaves that line out; callers pass -1 for the direction they don't want.
    if (row >= 0)
        for (int x = 0; x < 320; ++x)
            src[size_t(row) * 320 + x] = 0xFFFFFFFFu;
    if (column >= 0)
        for (int y = 0; y < 200; ++y)
            src[size_t(y) * 320 + column] = 0xFFFFFFFFu;
    return src;
}

// The test pictures are grey all through, so one channel is enough to measure the light.
int red(uint32_t p)
{
    return int(p >> 16 & 255);
}

} // namespace

// Sharp: every one-pixel line gets the same light (3.6 rows of 720), where
// nearest neighbour gives 3 or 4; columns stay whole pixels, 3 wide.
TEST(FrameScaler, SharpLinesComeOutEven)
{
    FrameScaler sharp, nearest;
    std::vector<uint32_t> out(960 * 720);
    // Both start at the far end of the range, so the first row measured replaces them.
    int thinnest = 1 << 30, thickest = 0;
    std::set<int> nearest_rows;
    for (int row = 0; row < 200; ++row) {
        const auto src = picture(row, -1);
        sharp.scale(src.data(), out.data(), 960, 720, 960, ScaleMode::sharp);
        int light = 0;
        // The source row is white over its full width, so one output column, here 500, stands for
        // the row. The sum down that column counts partly lit pixels too.
        for (int y = 0; y < 720; ++y)
            light += red(out[size_t(y) * 960 + 500]);
        if (row > 0 && row < 199) { // the picture's edges keep a little more
            thinnest = std::min(thinnest, light);
            thickest = std::max(thickest, light);
        }
        nearest.scale(src.data(), out.data(), 960, 720, 960, ScaleMode::nearest);
        int rows = 0;
        // Only fully white pixels count here, as nearest neighbour blends nothing.
        for (int y = 0; y < 720; ++y)
            rows += red(out[size_t(y) * 960 + 500]) == 255;
        nearest_rows.insert(rows);
    }
    // Within 3 % of 3.6 rows, where nearest neighbour's differ by a third.
    EXPECT_GE(thinnest, int(3.6 * 255 * 0.97));
    EXPECT_LE(thickest, int(3.6 * 255 * 1.03));
    EXPECT_EQ(nearest_rows, (std::set<int>{3, 4})) << "what sharp mends";
    const auto src = picture(-1, 100);
    sharp.scale(src.data(), out.data(), 960, 720, 960, ScaleMode::sharp);
    // 960 / 320 is exactly 3, so source column 100 fills 300 to 302. The columns on both sides are
    // checked to be fully black, with no blur leaking out.
    for (int x = 297; x <= 304; ++x)
        EXPECT_EQ(red(out[size_t(360) * 960 + x]), x >= 300 && x <= 302 ? 255 : 0) << x;
}

// The 4:3 picture in the middle of a wide window with black bars; integer:
// whole multiples only, 320x200 shown 4 times over at 1920x1080.
TEST(FrameScaler, PlacesThePictureAndBlackensTheRest)
{
    // At full height the picture is 1080 * 4 / 3 = 1440 wide, which leaves 480 columns, 240 on
    // each side.
    EXPECT_EQ(picture_rect(1920, 1080, ScaleMode::sharp).x, 240);
    EXPECT_EQ(picture_rect(1920, 1080, ScaleMode::sharp).w, 1440);
    // The factor here is 5, since 200 * 5 = 1000 fits into 1080 and 200 * 6 = 1200 does not. That
    // gives 1600x1000 with margins of 160 and 40.
    const PictureRect i = picture_rect(1920, 1080, ScaleMode::integer);
    EXPECT_EQ(i.w, 1600);
    EXPECT_EQ(i.h, 1000);
    EXPECT_EQ(i.x, 160);
    EXPECT_EQ(i.y, 40);
    // The output starts with a colour that is neither black nor white, so a pixel the scaler
    // leaves alone is noticed.
    std::vector<uint32_t> src(320 * 200, 0xFFFFFFFFu), out(1920 * 1080, 0x12345678u);
    FrameScaler s;
    s.scale(src.data(), out.data(), 1920, 1080, 1920, ScaleMode::integer);
    EXPECT_EQ(out[0], 0xFF000000u);
    // The picture covers columns 160 to 1759 and rows 40 to 1039. The points lie just inside and
    // just outside its corners, so a shift by one pixel fails.
    EXPECT_EQ(out[size_t(39) * 1920 + 160], 0xFF000000u);
    EXPECT_EQ(out[size_t(40) * 1920 + 160], 0xFFFFFFFFu);
    EXPECT_EQ(out[size_t(1039) * 1920 + 1759], 0xFFFFFFFFu);
    EXPECT_EQ(out[size_t(1039) * 1920 + 1760], 0xFF000000u);
    // The same buffer is used again on purpose of the check: columns 239 and 1680 are white from
    // the integer picture, so they turn black only if the bars are painted for every frame.
    s.scale(src.data(), out.data(), 1920, 1080, 1920, ScaleMode::sharp);
    EXPECT_EQ(out[size_t(500) * 1920 + 239], 0xFF000000u);
    EXPECT_EQ(out[size_t(500) * 1920 + 240], 0xFFFFFFFFu);
    EXPECT_EQ(out[size_t(500) * 1920 + 1679], 0xFFFFFFFFu);
    EXPECT_EQ(out[size_t(500) * 1920 + 1680], 0xFF000000u);
}

TEST(FrameScaler, TheSettingAndItsDefault)
{
    unsetenv("LYROVANE_SCALE_MODE");
    EXPECT_EQ(scale_mode_from_env(), ScaleMode::sharp);
    // The last case is a word that names no mode, which must fall back to sharp just as an unset
    // variable does.
    const std::pair<const char*, ScaleMode> cases[] = {{"sharp", ScaleMode::sharp},
                                                       {"nearest", ScaleMode::nearest},
                                                       {"integer", ScaleMode::integer},
                                                       {"blurry", ScaleMode::sharp}};
    for (const auto& [text, mode] : cases) {
        setenv("LYROVANE_SCALE_MODE", text, 1);
        EXPECT_EQ(scale_mode_from_env(), mode) << text;
    }
    unsetenv("LYROVANE_SCALE_MODE");
}

// The renderer from what the display says before any OpenGL is loaded: the
// software one only where the display has no OpenGL but Mesa's on the CPU,
// SDL's own pick when SDL_RENDER_DRIVER asks, the OpenGL asked elsewhere.
TEST(RendererChoice, FromTheDisplay)
{
    using lyrovane::RendererChoice;
    struct Case {
        bool asked, read, gpu;
        RendererChoice want;
    };
    const Case cases[] = {
        {false, true, false, RendererChoice::software}, // Xvfb, Xvnc, a remote server without DRI
        {false, true, true, RendererChoice::sdl_pick_unless_cpu}, // DRI2/DRI3/NV-GLX: a GPU may answer
        {false, false, false, RendererChoice::sdl_pick_unless_cpu}, // Wayland, or no extension list
        {true, true, false, RendererChoice::sdl_pick},
        {true, true, true, RendererChoice::sdl_pick},
        {true, false, false, RendererChoice::sdl_pick},
    };
    for (const Case& c : cases) {
        lyrovane::DisplayGl gl;
        gl.renderer_asked = c.asked;
        gl.extensions_read = c.read;
        gl.gpu_extension = c.gpu;
        EXPECT_EQ(lyrovane::choose_renderer(gl), c.want) << c.asked << c.read << c.gpu;
    }
}
