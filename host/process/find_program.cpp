/*
 * Turns a program name into the path of an executable file. Both public calls go through search,
 * which differs only in whether the caller's own directory is tried before PATH. Each directory is
 * handed to find_in_dir, and the first hit ends the search; an empty string means no hit at every
 * level.
 */
#include "host/process/find_program.h"
#include "files/paths.h"

#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrovane {

namespace {

bool is_executable_file(const std::string& path)
{
    struct stat st;
    // Directories can carry the execute bit too, so the regular-file test is needed beside access.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string join(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The exact name, else the first entry that matches it without regard to case.
std::string find_in_dir(const std::string& dir, const std::string& name)
{
    const std::string exact = join(dir, name);
    // Trying the exact name first also works in a directory that may be entered but not listed,
    // where opendir fails.
    if (is_executable_file(exact))
        return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) != 0)
            continue;
        const std::string candidate = join(dir, e->d_name);
        // A match that is not executable is passed over and the scan goes on.
        if (is_executable_file(candidate)) {
            found = candidate;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string search_path()
{
    if (const char* p = std::getenv("PATH"))
        return p;
    // What the C library's own search uses when PATH is unset.
    char buf[1024];
    const size_t n = ::confstr(_CS_PATH, buf, sizeof buf);
    // confstr returns the size it needs, terminator included, so a value above 1024 means buf was
    // cut short.
    return n > 0 && n <= sizeof buf ? std::string(buf) : std::string("/bin:/usr/bin");
}

std::string search(const std::string& name, bool own_directory_first)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return is_executable_file(name) ? name : std::string();
    const std::string own = own_directory_first ? program_directory() : std::string();
    if (!own.empty()) {
        const std::string found = find_in_dir(own, name);
        if (!found.empty())
            return found;
    }
    const std::string path = search_path();
    size_t i = 0;
    // With <= a trailing colon still yields its empty entry: "/bin:" gives "/bin" at 0, then "."
    // at 5.
    while (i <= path.size()) {
        size_t j = path.find(':', i);
        if (j == std::string::npos)
            j = path.size();
        // An empty entry is the current directory, as for the shell.
        const std::string dir = j > i ? path.substr(i, j - i) : std::string(".");
        const std::string found = find_in_dir(dir, name);
        if (!found.empty())
            return found;
        i = j + 1;
    }
    return {};
}

} // namespace

std::string find_program(const std::string& name)
{
    return search(name, true);
}
std::string find_on_path(const std::string& name)
{
    return search(name, false);
}

} // namespace lyrovane
