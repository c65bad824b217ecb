// A tiny font: "a" 3x2 in codes 33..35 with a transparent pixel, "b" 2x3,
// and the cursor frames F8h..FFh as 1x1 glyphs of colour 100 + frame.
#pragma once
#include <cstdint>
#include <vector>

namespace lyrovane::test {

struct GlyphDef {
    uint8_t code, w, h;
    std::vector<uint8_t> codes; // column by column
};

inline std::vector<uint8_t> make_font(const std::vector<GlyphDef>& glyphs)
{
    size_t n = 512;
    for (const auto& g : glyphs)
        n += 2 + g.codes.size();
    std::vector<uint8_t> font(n);
    size_t at = 512;
    for (const auto& g : glyphs) {
        font[2 * g.code] = static_cast<uint8_t>(at);
        font[2 * g.code + 1] = static_cast<uint8_t>(at >> 8);
        font[at++] = g.w;
        font[at++] = g.h;
        for (uint8_t c : g.codes)
            font[at++] = c;
    }
    return font;
}

inline std::vector<uint8_t> tiny_font()
{
    std::vector<GlyphDef> g = {
        {'a', 3, 2, {33, 34, 0xFE, 35, 33, 34}},
        {'b', 2, 3, {35, 35, 35, 34, 34, 34}},
    };
    for (int f = 0xF8; f <= 0xFF; ++f)
        g.push_back({static_cast<uint8_t>(f), 1, 1, {static_cast<uint8_t>(100 + f - 0xF8)}});
    return make_font(g);
}

} // namespace lyrovane::test
