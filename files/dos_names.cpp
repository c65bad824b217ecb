/*
 * Turns a name typed in any case into the spelling found on disk. resolve_dos_path tries the whole
 * path as given, then walks it by component, scanning a directory through find_entry where the
 * exact component is missing. find_data_file uses that walk on the name and, if needed, again
 * under datadir.
 */
#include "files/dos_names.h"
#include "files/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrovane {

namespace {

// Any entry of that name: a lookup never opens what it finds.
bool exists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case.
bool find_entry(const std::string& dir, const std::string& name, std::string& found)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool ok = false;
    // If several entries differ only in case, the first in readdir order wins, and that order is
    // not sorted.
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

} // namespace

std::string resolve_dos_path(const std::string& path)
{
    if (path.empty() || exists(path))
        return path;
    std::string out = path[0] == '/' ? "/" : "";
    size_t i = path[0] == '/' ? 1 : 0;
    // With data/sound.cfg on disk, Data/SOUND.CFG makes out grow to data/ and then data/sound.cfg.
    // An unmatched component gives back the path as it came, never half resolved.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string part = path.substr(i, j - i);
        if (!part.empty()) {
            const std::string candidate = out + part;
            std::string match;
            if (exists(candidate) || part == "." || part == "..")
                out = candidate;
            else if (find_entry(out, part, match))
                out += match;
            else
                return path;
            if (j < path.size())
                out += '/';
        }
        i = j + 1;
    }
    return out;
}

std::string find_data_file(const std::string& name, const std::string& datadir)
{
    const std::string here = resolve_dos_path(name);
    // An empty datadir has to stop here: joined with the slash it would search the root directory.
    if (name.find('/') != std::string::npos || exists(here) || datadir.empty())
        return here;
    const std::string there = resolve_dos_path(datadir + "/" + name);
    return exists(there) ? there : here;
}

std::string installed_data_dir()
{
    const std::string dir = program_directory();
    return dir.empty() ? dir : dir + "/../share/lyrovane";
}

} // namespace lyrovane
