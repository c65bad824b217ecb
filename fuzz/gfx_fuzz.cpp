// libFuzzer target: the bitmap and font decoders on generated data. A header
// of 16 bytes picks the decoder, its position, scale and width and the clip
// limits; the rest is the bitmap or the font (and for fonts the text). The
// pages sit between guard bytes in one block, so a stray write shows as a
// broken guard; a read outside the data is the sanitizers'.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "gfx/gfx.h"
#include "tests/gfx/fakes.h"

using namespace lyrovane;

namespace {

int16_t word(const uint8_t* p)
{
    return int16_t(p[0] | p[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 16;
    if (size < kHeader)
        return 0;
    const uint8_t* h = data;
    // The data in a buffer of its exact size, so a read past it is caught.
    const std::vector<uint8_t> bytes(data + kHeader, data + size);
    const gfx::Bytes span(bytes.data(), bytes.size());

    // One video for all runs (its pages are a large block); a fresh library
    // on it each run, set up as the programs set it up (INITSVGA clears both
    // pages).
    static test::FakeVideo video;
    video.writes.clear();
    alignas(gfx::Gfx) static unsigned char storage[sizeof(gfx::Gfx)];
    gfx::Gfx& g = *new (storage) gfx::Gfx(video);
    g.INITSVGA();
    g.SETLIMITS(1, 1, 320, 200);
    // Mostly the programs' limits; now and then any limits at all.
    if (h[0] & 0x80)
        g.SETLIMITS(int16_t(int8_t(h[9]) * 3), int16_t(int8_t(h[10]) * 2), int16_t(h[11] + h[12]),
                    int16_t(h[13] + h[14]));
    const int16_t x = word(h + 1), y = word(h + 3);
    switch (h[0] % 4) {
    case 0: g.BITMAP(span, x, y, uint16_t(word(h + 5)), word(h + 7)); break;
    case 1: g.BITMAPFS(span, y); break;
    default: {
        // The font, then text: the last h[15] bytes (at most 80), NUL ended.
        const size_t n = std::min<size_t>({h[15], size_t(80), bytes.size()});
        std::vector<uint8_t> font(bytes.begin(), bytes.end() - long(n));
        std::vector<char> text(bytes.end() - long(n), bytes.end());
        text.push_back('\0');
        g.INITFONT(gfx::Bytes(font.data(), font.size()));
        if (h[0] % 4 == 2)
            g.FONTPRINT(text.data(), x, y);
        else
            g.CFONTPRINT(text.data(), x, y, h[5]);
        (void)g.FONTLENGTH(text.data());
        break;
    }
    }
    if (!video.guards_intact())
        __builtin_trap();
    g.~Gfx();
    return 0;
}
