// Pictures for the graphics demo and the benchmarks, made in code: a
// proportional font in the library's format built from the text window's
// 8x16 glyphs (shaded in codes 33..35, the light end of the blue ramp, with
// eight turning-ball cursor frames at F8h..FFh), a 16x16 sprite in the
// column format, and a turning cube as a 3-D object record.
#pragma once
#include <cstdint>
#include <vector>

namespace lyrovane::demo {

std::vector<uint8_t> make_font();
std::vector<uint8_t> make_sprite(); // 16 column records
constexpr int kSpriteWidth = 16;
std::vector<uint8_t> make_cube();

} // namespace lyrovane::demo
