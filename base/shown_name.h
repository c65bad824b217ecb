// A name (a file name, an argument, a path from the environment) made safe
// to print: a terminal reads control characters in it as commands (clear the
// screen, set the title, move the cursor), so they become '?'.
#pragma once
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace lyrovane {

// Valid UTF-8 stays as it is; C0 controls, DEL and the C1 controls (U+0080 to
// U+009F) become '?', and so does every byte that is no part of valid UTF-8:
// a lone 0x9B is CSI to a terminal that takes 8-bit controls.
inline std::string shown_name(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Utf8Char u = utf8_decode(s, i);
        if (!u.ok || u.cp < 0x20 || u.cp == 0x7F || (u.cp >= 0x80 && u.cp <= 0x9F))
            out += '?'; // a C1 control is one mark for its two bytes
        else
            out.append(s, i, u.len);
        i += u.len;
    }
    return out;
}

} // namespace lyrovane
