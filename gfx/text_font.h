// The text window's 8x16 glyphs as a font of this library: each glyph cut to
// its inked columns, shaded in codes 33..35 (light at the top, as the
// editor's letters are), with eight turning-ball input cursor frames at
// F8h..FFh. For text that may hold any character of code page 437 (names),
// where the programs' own fonts have music symbols or nothing.
#pragma once
#include <cstdint>
#include <vector>

namespace lyrovane::gfx {

// Glyphs for the codes first..last (at most F7h: the cursor frames follow).
std::vector<uint8_t> make_text_font(uint8_t first, uint8_t last);

} // namespace lyrovane::gfx
