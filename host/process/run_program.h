// Running another program of the suite (setup, the player) and waiting for it,
// as a DOS program would: the caller is suspended until the child ends.
#pragma once
#include <string>
#include <vector>
#include "host/process/find_program.h"

namespace lyrovane {

// Runs it with args as its argv[1..] (no shell: nothing in them is
// interpreted) and waits until it ends. Gives its exit status, 128 + the
// signal number when a signal ended it, or -1 when it was not found or could
// not be started.
int run_program_and_wait(const std::string& name, const std::vector<std::string>& args);

} // namespace lyrovane
