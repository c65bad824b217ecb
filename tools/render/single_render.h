// One song rendered: the sound file and the other outputs its options ask
// for, every one new or every one as it was.
#pragma once
#include "sound/fm/bank_config.h"
#include "tools/render/options.h"

namespace lyrovane::render {

// 0, or the exit code after a one-line message. The bank's own warnings
// were said when it was loaded.
int render_song(const Options& o, const LoadedBank& bank);

} // namespace lyrovane::render
