#include "host/process/quit_signal.h"
#include "host/process/proc_stat.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace lyrovane {

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_passing{false};
std::atomic<unsigned> g_resets{0};
int g_pipe[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into it");

void on_signal(int sig)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    const int saved = errno;
    const char byte = 1;
    if (g_pipe[1] >= 0) {
        // A full pipe already wakes the reader.
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

} // namespace

void catch_quit_signals()
{
    if (g_pipe[0] < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_pipe[0] = fds[0];
            g_pipe[1] = fds[1];
        }
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // Ignored when we started (nohup, a background job): it stays so.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

// Every process whose parent is this one gets sig. Its parent is found in
// the child's own record just before the kill; a child reaped and its pid
// given to another process in between is the one narrow risk left.
void signal_children(int sig)
{
    DIR* d = ::opendir("/proc");
    if (!d)
        return;
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != 0 || pid == self)
            continue;
        if (ProcStat st; read_proc_stat(pid, st) && st.ppid == self)
            ::kill(pid_t(pid), sig);
    }
    ::closedir(d);
}

void pass_quit_signal_to_children()
{
    const int fd = g_pipe[0];
    if (fd < 0 || g_passing.exchange(true))
        return;
    std::thread([fd] {
        // The pipe is not drained here: the program's own loops wait on it
        // too. After a reset (tests) the next signal is passed on again.
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const bool woken = ::poll(&p, 1, -1) > 0;
            const unsigned resets = g_resets.load(); // read before the signal
            if (const int sig = g_signal.load(); woken && sig != 0) {
                signal_children(sig);
                while (g_resets.load() == resets)
                    ::usleep(20000);
            } else {
                ::usleep(20000); // a reset emptied the pipe under us
            }
        }
    }).detach();
}

int quit_signal()
{
    return g_signal.load();
}

int quit_signal_fd()
{
    return g_pipe[0];
}

void quit_signal_reset()
{
    g_signal.store(0);
    g_resets.fetch_add(1);
    char buf[64];
    if (g_pipe[0] >= 0)
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
}

} // namespace lyrovane
