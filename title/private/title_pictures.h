// TITLE1, TITLE2, TITLE3: the title pictures, full-screen bitmaps.
#pragma once
#include "gfx/gfx.h"

namespace lyrovane::title {

// Picture 0, 1 or 2; empty when there is none.
gfx::Bytes title_picture(int i);

} // namespace lyrovane::title
