// Code page 437, the PC's character set, and Unicode: both text displays show
// its bytes, and both keyboards type into it.
#pragma once
#include <cstdint>

namespace lyrovane {

// The Unicode code point of a code page 437 character (00h reads as a blank).
char32_t cp437_to_unicode(uint8_t ch);
// The code page 437 character for a code point; false when it has none.
bool unicode_to_cp437(char32_t cp, uint8_t& ch);
// The next code point of UTF-8 text (as the windows' text input brings it),
// s moved past it; 0 at the text's end. A byte that starts no valid UTF-8
// sequence reads as U+FFFD on its own.
char32_t next_code_point(const char*& s);

} // namespace lyrovane
