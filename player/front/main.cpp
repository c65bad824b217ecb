// lyrovane: the background song player's front. It steers a playing copy
// through its control block, shows the help and the errors before an
// install, all without loading the sound machine; a song to install is
// handed to the installing half, lyrovane-resident, which replaces this
// process (same pid, same output, its exit code is this run's).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

#include "base/version.h"
#include "files/paths.h"
#include "host/process/find_program.h"
#include "player/front/front.h"

using namespace lyrovane;

namespace {

constexpr const char* kInstaller = "lyrovane-resident";

// Beside the front in a build tree, in
// PREFIX/libexec/lyrovane once installed (a program of the package's own,
// not a command), else along PATH.
std::string find_installer()
{
    const std::string dir = program_directory();
    if (!dir.empty())
        for (const std::string& p : {dir + "/" + kInstaller, dir + "/../libexec/lyrovane/" + kInstaller})
            if (::access(p.c_str(), X_OK) == 0)
                return p;
    return find_program(kInstaller);
}

int install(const char* argv0, const std::vector<std::string>& args)
{
    const std::string path = find_installer();
    std::vector<char*> argv;
    // Under the name the user typed: the copy's messages (no audio device, a
    // bad card setting) are the player's, not its installing half's.
    argv.push_back(const_cast<char*>(argv0));
    const std::string own_dir = program_directory();
    argv.push_back(const_cast<char*>(kFrontMark));
    argv.push_back(const_cast<char*>(own_dir.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!path.empty())
        ::execv(path.c_str(), argv.data());
    complain("cannot start %s: %s", kInstaller,
             path.empty() ? "not found beside lyrovane, in libexec/lyrovane or on PATH" : std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (asked_for_version(argc, argv, "lyrovane"))
        return 0;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // --help as the first argument alone is the help, as /? is (it was a
    // song called --HELP.SYP, which no one means).
    if (args.size() == 1 && args[0] == "--help") {
        print_help();
        return 0;
    }
    // A long option of its own, taken before the switch scanner (which would
    // read it as a song's name); only as the first argument, so no run with
    // the switches changes meaning.
    if (!args.empty() && args[0] == "--status") {
        bool json = false;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] != "--json") {
                complain("--status takes only --json, not %s", args[i].c_str());
                return 2;
            }
            json = true;
        }
        return show_status(json);
    }
    // Likewise, alone: pause and resume the playing copy.
    for (const auto& [option, request] :
         {std::pair{"--pause", PAUSE_ON}, std::pair{"--resume", PAUSE_OFF}, std::pair{"--toggle", PAUSE_TOGGLE}}) {
        if (args.empty() || args[0] != option)
            continue;
        if (args.size() > 1) {
            complain("%s takes no argument, not %s", option, args[1].c_str());
            return 2;
        }
        return pause_copy(request);
    }
    const FrontStep step = run_front(parse_player_args(args), false);
    if (!step.install)
        return step.exit_code;
    return install(argc > 0 && argv[0] ? argv[0] : "lyrovane", args);
}
