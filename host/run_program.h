// Running another program of the suite (setup, the player) and waiting for it,
// as a DOS program would: the caller is suspended until the child ends.
#pragma once
#include <string>
#include <vector>

namespace lyrovane {

// The executable `name` would run as: beside the calling program's own
// executable first, then along PATH; in each directory the exact name first,
// then a case-insensitive match. A name with a '/' is taken as a path.
// Empty when nothing executable is found.
std::string find_program(const std::string& name);

// Runs it with args as its argv[1..] (no shell: nothing in them is
// interpreted) and waits until it ends. Gives its exit status, 128 + the
// signal number when a signal ended it, or -1 when it was not found or could
// not be started.
int run_program_and_wait(const std::string& name, const std::vector<std::string>& args);

} // namespace lyrovane
