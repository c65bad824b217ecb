/*
 * Works out the settings directory afresh from the environment on each call, treating a relative
 * path as if it were unset.
 */
#include "files/user_dirs.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace lyrovane {

namespace {

std::string home_dir()
{
    if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        return h;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    // A uid without an entry gives 0 with found null, so both are tested; the returned string
    // copies pw_dir before buf goes away.
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

} // namespace

bool user_config_dir_from_xdg()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    return xdg && xdg[0] == '/';
}

std::string user_config_dir()
{
    if (user_config_dir_from_xdg())
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/lyrovane";
    const std::string home = home_dir();
    return home.empty() ? std::string() : home + "/.config/lyrovane";
}

} // namespace lyrovane
