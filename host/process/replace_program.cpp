/*
 * Looks a program up along PATH and execs it in this process's place.
 */
#include "host/process/replace_program.h"

#include <unistd.h>

namespace lyrovane {

void replace_program(const std::string& name, const std::vector<std::string>& args)
{
    const std::string path = find_on_path(name);
    if (path.empty())
        return;
    std::vector<char*> argv;
    // The array only borrows the strings' storage; name and args must stay unchanged until execv.
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
}

} // namespace lyrovane
