#include "assets/art.h"

#include <cstddef>

namespace lyrovane::art {

namespace data {
extern const uint8_t k_editor_font[];
extern const size_t k_editor_font_size;
} // namespace data

Bytes editor_font() { return {data::k_editor_font, data::k_editor_font_size}; }

} // namespace lyrovane::art
