/*
 * Builds a proportional font as one byte block from an 8x16 bitmap set, plus eight drawn cursor
 * frames. Glyphs are first gathered as column-ordered colour codes, then packed behind a table of
 * offsets indexed by character code. A range with first above last still yields the cursor frames.
 */
#include "gfx/text_font.h"

#include <algorithm>
#include <cmath>

#include "base/bytes.h"

namespace lyrovane::gfx {

namespace {

#include "host/devices/font8x16.inc"

constexpr uint8_t kClear = 0xFE;

struct Glyph {
    uint8_t code, w, h;
    std::vector<uint8_t> codes; // column by column
};

std::vector<uint8_t> pack_font(const std::vector<Glyph>& glyphs)
{
    // 256 two-byte offsets come first; a code without a glyph keeps offset 0.
    size_t n = 512;
    for (const Glyph& g : glyphs)
        n += 2 + g.codes.size();
    std::vector<uint8_t> font(n, 0);
    size_t at = 512;
    for (const Glyph& g : glyphs) {
        // Offsets must fit 16 bits: at most 248 letters of 130 bytes and eight frames of 142 end
        // at 33888.
        lyrovane::put_le16(&font[2 * g.code], static_cast<uint16_t>(at));
        font[at++] = g.w;
        font[at++] = g.h;
        std::copy(g.codes.begin(), g.codes.end(), font.begin() + static_cast<long>(at));
        at += g.codes.size();
    }
    return font;
}

} // namespace

std::vector<uint8_t> make_text_font(uint8_t first, uint8_t last)
{
    std::vector<Glyph> glyphs;
    // Codes F8h to FFh belong to the cursor frames.
    if (last > 0xF7)
        last = 0xF7;
    for (int c = first; c <= last; ++c) {
        // Inverted bounds, so a blank character leaves right at -1 and is skipped; rows of only
        // 18h give columns 3 to 4, width 2.
        int left = 8, right = -1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (kFont8x16[c][y] & (0x80 >> x)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        if (right < 0)
            continue;
        Glyph g{static_cast<uint8_t>(c), static_cast<uint8_t>(right - left + 1), 16, {}};
        for (int x = left; x <= right; ++x)
            for (int y = 0; y < 16; ++y) {
                const bool ink = kFont8x16[c][y] & (0x80 >> x);
                // Lightest at the top, as the editor's letters are.
                g.codes.push_back(ink ? static_cast<uint8_t>(y < 6 ? 35 : y < 10 ? 34 : 33) : kClear);
            }
        glyphs.push_back(std::move(g));
    }
    // The cursor: a ball whose light spot goes round in eight frames.
    for (int f = 0; f < 8; ++f) {
        Glyph g{static_cast<uint8_t>(0xF8 + f), 10, 14, {}};
        // Frame 0 puts the spot at the upper left, frame 7 at the top, so it runs anticlockwise.
        const double a = (7 - f) * 2 * 3.14159265358979 / 8;
        const double sx = 4.5 + 2.6 * std::sin(a), sy = 7.5 - 2.6 * std::cos(a);
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 14; ++y) {
                const double dx = x - 4.5, dy = y - 7.5;
                const double d = std::sqrt(dx * dx + dy * dy);
                const double s = std::hypot(x - sx, y - sy);
                g.codes.push_back(d > 4.8 ? kClear : s < 1.6 ? 35 : d > 3.8 ? 33 : 34);
            }
        glyphs.push_back(std::move(g));
    }
    return pack_font(glyphs);
}

} // namespace lyrovane::gfx
