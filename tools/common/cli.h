// What the command-line tools share: their exit codes, the usage error line
// and strict number parsing.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/shown_name.h"

namespace lyrovane::cli {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// "PROGRAM: MESSAGE" and a pointer to --help on stderr; the usage exit code.
// The message quotes the arguments, so it is shown as a name is.
inline int usage_error(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, shown_name(message).c_str(), program);
    return kExitUsage;
}

// A whole decimal number in lo..hi and nothing else.
inline bool parse_long(const char* s, long lo, long hi, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno || end == s || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// A time in seconds, 0 to one day, and nothing else.
inline bool parse_seconds(const char* s, double& out)
{
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || *end || !(v >= 0) || v > 86400)
        return false;
    out = v;
    return true;
}

} // namespace lyrovane::cli
