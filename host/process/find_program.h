// Where a program of the suite is found, as DOS found programs: in each
// directory the exact name first, then a case-insensitive match; a name with
// a '/' is taken as a path. Empty when nothing executable is found.
#pragma once
#include <string>

namespace lyrovane {

// Beside the calling program's own executable first, then along PATH: how
// the suite's programs run each other (setup, the player).
std::string find_program(const std::string& name);

// Along PATH only: the program that replaces the running one (ZORB.EXE,
// KELD.EXE). An empty entry is the current directory; an unset PATH is the
// C library's default search path.
std::string find_on_path(const std::string& name);

} // namespace lyrovane
