// UTF-8, read strictly and written one way, for every text the programs take
// in (file names, arguments, typed text, titles) or give out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lyrovane {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
    char32_t cp; // U+FFFD where the bytes are no UTF-8
    uint8_t len; // bytes taken, 1 to 4
    bool ok;
};

// The character that starts at s[at] (at < s.size()). Only the shortest form
// of a scalar value reads: overlong forms, surrogates (U+D800 to U+DFFF),
// values past U+10FFFF and sequences cut short are no UTF-8. A byte that
// starts no valid sequence reads as U+FFFD on its own, so the next byte is
// read afresh: one replacement a bad byte, and no good character swallowed.
constexpr Utf8Char utf8_decode(std::string_view s, size_t at)
{
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80)
        return {c, 1, true};
    const Utf8Char bad{kReplacementCharacter, 1, false};
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || at + n > s.size())
        return bad;
    // The second byte's range is narrower after E0, ED, F0 and F4: that is
    // where the overlong forms, the surrogates and the values too big lie.
    const auto d = static_cast<unsigned char>(s[at + 1]);
    const unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (d < lo || d > hi)
        return bad;
    char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k) {
        const auto e = static_cast<unsigned char>(s[at + k]);
        if ((e & 0xC0) != 0x80)
            return bad;
        cp = cp << 6 | (e & 0x3F);
    }
    return {cp, static_cast<uint8_t>(n), true};
}

// Appends cp as UTF-8; a surrogate or a value past U+10FFFF, which UTF-8
// cannot carry, goes as U+FFFD.
inline void put_utf8(std::string& out, char32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = kReplacementCharacter;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace lyrovane
