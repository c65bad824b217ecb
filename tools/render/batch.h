// Many songs into one directory, each rendered in a child process of its
// own (the engine keeps its state per process), at most N at a time.
#pragma once
#include <string>

#include "sound/fm/bank_config.h"
#include "tools/render/options.h"

namespace lyrovane::render {

// What a song's outputs are called in a batch: its file name without the
// directory and the last extension ("songs/Demo.SYP" -> "Demo").
std::string batch_base_name(const std::string& song);

// Every song of o.songs into o.out_dir. 0 when all were made, else the
// worst exit code of a song (each failure said in its own line). Ended by
// SIGINT, SIGTERM, SIGHUP or SIGQUIT, it stops every song under way (those
// keep their old files) and ends by that signal.
int render_batch(const Options& o, const LoadedBank& bank);

} // namespace lyrovane::render
