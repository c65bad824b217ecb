// Replacing the running program by another of the suite, as DOS's exec
// without return: the name is looked up along PATH (exact, then without
// regard to case) and started in this process's place.
#pragma once
#include <string>
#include <vector>
#include "host/process/find_program.h"

namespace lyrovane {

// argv[0] is the name as given, then args. Returns only when the program
// could not be started.
void replace_program(const std::string& name, const std::vector<std::string>& args);

} // namespace lyrovane
