// What --version prints: the program's name and the suite's version on the
// first line, as GNU tools do, then one line of what it is.
#pragma once
#include <cstdio>
#include <cstring>

#ifndef LYROVANE_VERSION
#error "the build defines LYROVANE_VERSION (the project's version)"
#endif

namespace lyrovane {

inline constexpr const char* kVersion = LYROVANE_VERSION;

inline void print_version(const char* program)
{
    std::printf("%s %s\nLyrovane: FM music on an emulated Sound Blaster. MIT license.\n", program, kVersion);
    std::fflush(stdout);
}

// --version as the first argument: printed, and true (the caller exits 0).
// Only there, so that no other argument changes meaning.
inline bool asked_for_version(int argc, char** argv, const char* program)
{
    if (argc < 2 || std::strcmp(argv[1], "--version") != 0)
        return false;
    print_version(program);
    return true;
}

} // namespace lyrovane
