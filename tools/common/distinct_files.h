// The one check every tool makes before it writes: no output is one of its
// inputs, and no two outputs are one file. Compared as the system knows the
// files (device and inode after the links; a file yet to be made by its
// resolved name), so that ./a, a hard link or a symbolic link of an input
// is caught as well as the same spelling.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "base/shown_name.h"
#include "files/paths.h"
#include "tools/common/cli.h"

namespace lyrovane::cli {

struct NamedFile {
    std::string role; // "the song", "-o", "--midi"
    std::string name; // as the user gave it
    bool input = false;
    std::string path = {}; // where it is found, when not the name itself
};

// 0 when all differ, else the usage exit code after one line naming both.
// Empty names (options not given) are left out.
inline int check_distinct_files(const char* program, const std::vector<NamedFile>& files)
{
    std::vector<FileIdentity> ids;
    ids.reserve(files.size());
    for (const NamedFile& f : files)
        ids.push_back(f.name.empty() ? FileIdentity{} : file_identity(f.path.empty() ? f.name : f.path));
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j) {
            if (files[i].name.empty() || files[j].name.empty() || (files[i].input && files[j].input))
                continue;
            if (!same_file(ids[i], ids[j]))
                continue;
            std::fprintf(stderr,
                         "%s: %s %s and %s %s are the same file: the inputs and the output files must all be "
                         "different files\nTry '%s --help'.\n",
                         program, files[i].role.c_str(), shown_name(files[i].name).c_str(), files[j].role.c_str(),
                         shown_name(files[j].name).c_str(), program);
            return kExitUsage;
        }
    return 0;
}

} // namespace lyrovane::cli
