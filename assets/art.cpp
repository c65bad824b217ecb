/*
 * Hands out the program's embedded pictures and font as address-and-length pairs over constant
 * arrays defined elsewhere, choosing help and title pictures by number.
 */
#include "assets/art.h"

#include <cstddef>

namespace lyrovane::art {

namespace data {
// For figure this declares k_figure and k_figure_size; without extern, a const at namespace scope
// would be local to this file and need an initializer.
#define LYROVANE_ART(name)                                                                                             \
    extern const uint8_t k_##name[];                                                                                   \
    extern const size_t k_##name##_size;
LYROVANE_ART(editor_font)
LYROVANE_ART(figure)
LYROVANE_ART(staff_strip)
LYROVANE_ART(help1)
LYROVANE_ART(help2)
LYROVANE_ART(title1)
LYROVANE_ART(title2)
LYROVANE_ART(title3)
#undef LYROVANE_ART
} // namespace data

using namespace data;

Bytes editor_font()
{
    return {k_editor_font, k_editor_font_size};
}
Bytes figure()
{
    return {k_figure, k_figure_size};
}
Bytes staff_strip()
{
    return {k_staff_strip, k_staff_strip_size};
}

// Pages count from 1: 0, 3 or a negative number gives a default-constructed Bytes, not an error.
Bytes help_page(int n)
{
    if (n == 1)
        return {k_help1, k_help1_size};
    if (n == 2)
        return {k_help2, k_help2_size};
    return {};
}

// Takes 1 to 3, with the same default result outside that range.
Bytes title_picture(int n)
{
    switch (n) {
    case 1: return {k_title1, k_title1_size};
    case 2: return {k_title2, k_title2_size};
    case 3: return {k_title3, k_title3_size};
    default: return {};
    }
}

} // namespace lyrovane::art
