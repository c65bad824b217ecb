// A name (a file name, an argument, a path from the environment) made safe
// to print: a terminal reads control characters in it as commands (clear the
// screen, set the title, move the cursor), so they become '?'.
#pragma once
#include <string>
#include <string_view>

namespace lyrovane {

// Valid UTF-8 stays as it is; C0 controls, DEL and the C1 controls (U+0080 to
// U+009F) become '?', and so does every byte that is no part of valid UTF-8:
// a lone 0x9B is CSI to a terminal that takes 8-bit controls.
inline std::string shown_name(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += c < 0x20 || c == 0x7F ? '?' : char(c);
            ++i;
            continue;
        }
        const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool ok = n != 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && n == 3) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0); // overlong, surrogates
        } else if (ok && n == 4) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90); // overlong, past U+10FFFF
        }
        if (ok && n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
            out += '?'; // a C1 control, one mark for its two bytes
            i += 2;
        } else if (ok) {
            out.append(s, i, n);
            i += n;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

} // namespace lyrovane
