// DOS-like name lookup: the exact name first, then each path component
// matched without regard to case (SOUND.CFG and sound.cfg are one file), and
// data files found beside the installed program.
#pragma once
#include <string>

namespace lyrovane {

// The existing file `path` names, case-insensitively per component; the name
// unchanged when nothing matches.
std::string resolve_dos_path(const std::string& path);

// A data file named without a directory: the current directory first, then
// datadir (the installed share/lyrovane). A name with a directory is only
// resolved. The name unchanged when nothing matches.
std::string find_data_file(const std::string& name, const std::string& datadir);

// share/lyrovane beside the running program's bin/ (an installed tree stays
// relocatable); empty when the program's own path cannot be read.
std::string installed_data_dir();

} // namespace lyrovane
