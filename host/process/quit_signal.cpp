#include "host/process/quit_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lyrovane {

namespace {

std::atomic<int> g_signal{0};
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
    char buf[64];
    if (g_pipe[0] >= 0)
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
}

} // namespace lyrovane
