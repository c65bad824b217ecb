/*
 * Maps indexes 0..2 to the artwork's pictures 1..3; any other index yields empty bytes.
 */
#include "title/private/title_pictures.h"

#include "assets/art.h"

namespace lyrovane::title {

gfx::Bytes title_picture(int i)
{
    return i >= 0 && i <= 2 ? art::title_picture(i + 1) : gfx::Bytes{};
}

} // namespace lyrovane::title
