#include "title/title_pictures.h"

namespace lyrovane::title {

gfx::Bytes title_picture(int) { return {}; }

} // namespace lyrovane::title
