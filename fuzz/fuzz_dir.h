// A private scratch directory for the targets that read files, in memory
// (/dev/shm) when there is one, since saves sync every file they write.
// Emptied and removed when the fuzzer exits.
#pragma once
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace lyrovane::fuzz {

inline std::string& scratch_dir()
{
    static std::string dir;
    return dir;
}

inline void remove_scratch_dir()
{
    const std::string& dir = scratch_dir();
    if (dir.empty())
        return;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                const std::string path = dir + "/" + name;
                if (::unlink(path.c_str()) != 0)
                    ::rmdir(path.c_str());
            }
        }
        ::closedir(d);
    }
    ::rmdir(dir.c_str());
}

inline const std::string& make_scratch_dir(const char* name)
{
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string tmpl = std::string(base) + "/" + name + ".XXXXXX";
        if (::mkdtemp(tmpl.data())) {
            scratch_dir() = tmpl;
            std::atexit(remove_scratch_dir);
            return scratch_dir();
        }
    }
    std::abort();
}

} // namespace lyrovane::fuzz
