#include "files/temp_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace lyrovane {

namespace {

constexpr int kSlots = 16;
constexpr size_t kNameSize = 4096;

enum : int { kFree = 0, kFilling = 1, kLive = 2 };

// Fixed storage: the handler may neither allocate nor take a lock.
struct Slot {
    std::atomic<int> state{kFree};
    char name[kNameSize];
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

// SIGXFSZ too: a write past the file-size limit ends the program as a full
// disk would have failed the write.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

void on_fatal_signal(int sig)
{
    const int saved = errno;
    remove_temp_files();
    // End as the signal would have: default action, then the signal again
    // (delivered once this handler returns).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    errno = saved;
}

void guard_signals()
{
    for (const int sig : kSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0)
            continue;
        // A program's own handler, or an ignored signal, stays as it is.
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        for (const int other : kSignals)
            sigaddset(&sa.sa_mask, other);
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace

int temp_file_register(const char* path)
{
    if (!path || std::strlen(path) >= kNameSize)
        return -1;
    guard_signals();
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
            std::strcpy(g_slots[i].name, path);
            g_slots[i].state.store(kLive, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void temp_file_forget(int slot)
{
    if (slot >= 0 && slot < kSlots)
        g_slots[slot].state.store(kFree, std::memory_order_release);
}

void remove_temp_files()
{
    for (Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == kLive)
            ::unlink(s.name);
}

} // namespace lyrovane
