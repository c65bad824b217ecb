/* Preloaded into a writer by the end-to-end tests: the process stops itself
 * (SIGSTOP) right after its first exclusive flock succeeds, so that a test
 * holds a real writer in the middle of its exchange, the lock in hand, for
 * as long as it likes (kill -CONT lets it go on). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <sys/file.h>

int flock(int fd, int operation)
{
    static int (*real_flock)(int, int);
    static int stopped;
    if (!real_flock)
        *(void**)&real_flock = dlsym(RTLD_NEXT, "flock");
    if (!real_flock)
        return -1;
    const int r = real_flock(fd, operation);
    if (r == 0 && (operation & LOCK_EX) && !stopped) {
        stopped = 1;
        raise(SIGSTOP);
    }
    return r;
}
