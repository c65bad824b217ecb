#include "music/engrave.h"
#include "base/clock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lyrovane::music {

namespace {

// The program's full name found on the PATH, or "".
std::string on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t colon = rest.find(':', start);
        if (colon == std::string::npos)
            colon = rest.size();
        std::string dir = rest.substr(start, colon - start);
        // Appends, not literals into strings: GCC 12 at -O3 warns of a false overlap.
        if (dir.empty())
            dir.assign(1, '.');
        std::string full = dir;
        full.append(1, '/').append(name);
        struct stat st {};
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
            return full;
        start = colon + 1;
    }
    return "";
}

// Both only in the private directory made for one engraving (mkdtemp,
// 0700), for the files we and LilyPond make there: nothing a user names.
bool write_text(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

bool read_all(const std::string& path, std::string& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The log's last line that says something, for a one-line cause.
std::string last_line(const std::string& log_path)
{
    std::string log;
    read_all(log_path, log);
    size_t end = log.size();
    while (end > 0) {
        while (end > 0 && (log[end - 1] == '\n' || log[end - 1] == '\r' || log[end - 1] == ' '))
            --end;
        size_t begin = log.rfind('\n', end ? end - 1 : 0);
        begin = begin == std::string::npos || end == 0 ? 0 : begin + 1;
        if (end > begin)
            return log.substr(begin, end - begin);
        end = begin;
    }
    return "";
}

// Runs argv in a process group of its own, its output to log, for at most
// seconds (then the whole group is ended). "" when it exited 0, else why.
std::string run_step(const std::vector<std::string>& args, const std::string& log, int seconds)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // The caller may hold signals back or ignore SIGPIPE; the child starts
    // plain.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    const std::string name = args[0].substr(args[0].find_last_of('/') + 1);
    if (rc != 0)
        return "cannot run " + name + ": " + std::strerror(rc);
    const uint64_t start_ns = monotonic_ns();
    int status = 0;
    for (;;) {
        // Looked at, not reaped: while the leader is a zombie its group id
        // cannot be taken by another, so the group can be ended safely.
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        if (monotonic_ns() - start_ns >= uint64_t(seconds) * 1000000000u) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return name + " took longer than " + std::to_string(seconds) + " s";
        }
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    // Helpers it started and left behind go with it.
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    std::string why = last_line(log);
    if (why.empty())
        why = WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status))
                                  : "exit status " + std::to_string(WEXITSTATUS(status));
    return name + ": " + why;
}

} // namespace

std::string ly_for_lilypond(std::string ly)
{
    static const char kTempo[] = "\\tempo 4 = ";
    size_t at = 0;
    while ((at = ly.find(kTempo, at)) != std::string::npos) {
        size_t i = at + sizeof kTempo - 1;
        while (i < ly.size() && ly[i] >= '0' && ly[i] <= '9')
            ++i;
        size_t j = i;
        if (j < ly.size() && ly[j] == '.') {
            ++j;
            while (j < ly.size() && ly[j] >= '0' && ly[j] <= '9')
                ++j;
            ly.erase(i, j - i);
        }
        at = i;
    }
    return ly;
}

EngraveStatus engrave_pdf(const std::string& musicxml, std::vector<uint8_t>& pdf, std::string& error, int step_seconds)
{
    const std::string to_ly = on_path("musicxml2ly"), lilypond = on_path("lilypond");
    if (to_ly.empty() || lilypond.empty()) {
        error = "needs LilyPond (musicxml2ly and lilypond): not found";
        return EngraveStatus::missing;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lyrovane-engrave.XXXXXX";
    if (!::mkdtemp(templ.data())) {
        error = "cannot make a temporary directory: " + std::string(std::strerror(errno));
        return EngraveStatus::failed;
    }
    const std::string dir = templ, xml = dir + "/score.musicxml", ly = dir + "/score.ly", log = dir + "/log";
    EngraveStatus result = EngraveStatus::failed;
    std::string text, out;
    if (!write_text(xml, musicxml)) {
        error = "cannot write " + xml + ": " + std::strerror(errno);
    } else if (!(error = run_step({to_ly, "--nb", "-o", ly, xml}, log, step_seconds)).empty()) {
    } else if (!read_all(ly, text) || !write_text(ly, ly_for_lilypond(text))) {
        error = "cannot read " + ly + ": " + std::strerror(errno);
    } else if (!(error = run_step({lilypond, "--loglevel=ERROR", "-o", dir + "/score", ly}, log, step_seconds))
                    .empty()) {
    } else if (!read_all(dir + "/score.pdf", out) || out.compare(0, 5, "%PDF-") != 0) {
        error = "lilypond wrote no PDF";
    } else {
        pdf.assign(out.begin(), out.end());
        result = EngraveStatus::ok;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}

} // namespace lyrovane::music
