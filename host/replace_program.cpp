/*
 * Finds a program along PATH and runs it in place of the current process. replace_program gets the
 * path from find_on_path, which asks in_dir about each directory in turn; an empty string means
 * not found.
 */
#include "host/replace_program.h"

#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrovane {

namespace {

bool executable_file(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string in_dir(const std::string& dir, const std::string& name)
{
    // An empty PATH entry stands for the current directory.
    const std::string d = dir.empty() ? "." : dir;
    if (executable_file(d + "/" + name))
        return d + "/" + name;
    DIR* dp = opendir(d.c_str());
    if (!dp)
        return {};
    std::string found;
    while (dirent* e = readdir(dp)) {
        // Without an exact match, the first executable entry that differs only in case is taken,
        // in whatever order readdir gives.
        if (strcasecmp(e->d_name, name.c_str()) == 0 && executable_file(d + "/" + e->d_name)) {
            found = d + "/" + e->d_name;
            break;
        }
    }
    closedir(dp);
    return found;
}

} // namespace

std::string find_on_path(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return executable_file(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = list.find(':', start);
        // Traced with "/a::/b": "/a", then an empty entry at 3, then "/b", where the missing colon
        // ends the loop.
        const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string found = in_dir(dir, name);
        if (!found.empty())
            return found;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

void replace_program(const std::string& name, const std::vector<std::string>& args)
{
    const std::string path = find_on_path(name);
    if (path.empty())
        return;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // On success execv does not return, so coming back to the caller means failure.
    execv(path.c_str(), argv.data());
}

} // namespace lyrovane
