#include "host/run_program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lyrovane {

namespace {

bool is_executable_file(const std::string& path)
{
    struct stat st;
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
        if (is_executable_file(candidate)) {
            found = candidate;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string own_directory()
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string path(exe, size_t(n));
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string search_path()
{
    if (const char* p = std::getenv("PATH"))
        return p;
    // What the C library's own search uses when PATH is unset.
    char buf[1024];
    const size_t n = ::confstr(_CS_PATH, buf, sizeof buf);
    return n > 0 && n <= sizeof buf ? std::string(buf) : std::string("/bin:/usr/bin");
}

} // namespace

std::string find_program(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return is_executable_file(name) ? name : std::string();
    const std::string own = own_directory();
    if (!own.empty()) {
        const std::string found = find_in_dir(own, name);
        if (!found.empty())
            return found;
    }
    const std::string path = search_path();
    size_t i = 0;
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

int run_program_and_wait(const std::string& name, const std::vector<std::string>& args)
{
    const std::string path = find_program(name);
    if (path.empty())
        return -1;

    // Everything the child needs is built before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec
    // closes it (close-on-exec), so an empty read means the program ran.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;

    std::fflush(nullptr); // what the caller printed comes before the child's output
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(report[0]);
        ::execv(path.c_str(), argv.data());
        const int err = errno;
        ssize_t ignored = ::write(report[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);

    int err = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    int status = 0;
    pid_t w;
    do {
        w = ::waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);

    if (got > 0 || w != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace lyrovane
