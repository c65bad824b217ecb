/* A library to preload into a real program so that one kind of call the
 * atomic writer makes fails, for the end-to-end tests of what a failed
 * write leaves behind:
 *   LYROVANE_FAIL_CALL  mkostemp, fchown, fchmod, fwrite, fflush, fsync,
 *                       fclose, rename or fsync-dir (a directory's fsync)
 *   LYROVANE_FAIL_ERRNO the errno the call fails with (a number)
 *   LYROVANE_FAIL_NAME  only calls on a file whose name holds this text
 *                       (the temporary file's name starts with the target's;
 *                       a directory's fsync fails whatever its name)
 * LYROVANE_FAIL_CALL=umask does not fail umask: it says on stderr that it was
 * called, since setting the umask to find it changes it for every thread.
 * Every other call, and every call without the variables, is the system's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static int should_fail(const char* call, const char* name)
{
    const char* which = getenv("LYROVANE_FAIL_CALL");
    const char* number = getenv("LYROVANE_FAIL_ERRNO");
    const char* part = getenv("LYROVANE_FAIL_NAME");
    if (!which || !number || strcmp(which, call) != 0)
        return 0;
    if (name && part && *part && !strstr(name, part))
        return 0;
    errno = atoi(number);
    return 1;
}

/* The name an open descriptor has now, or "" */
static const char* fd_name(int fd, char* buf, size_t size)
{
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(proc, buf, size - 1);
    buf[n > 0 ? n : 0] = 0;
    return buf;
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

int mkostemp(char* name_template, int flags)
{
    if (should_fail("mkostemp", name_template))
        return -1;
    return REAL("mkostemp", int (*)(char*, int))(name_template, flags);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    char buf[PATH_MAX];
    if (should_fail("fchown", fd_name(fd, buf, sizeof buf)))
        return -1;
    return REAL("fchown", int (*)(int, uid_t, gid_t))(fd, owner, group);
}

int fchmod(int fd, mode_t mode)
{
    char buf[PATH_MAX];
    if (should_fail("fchmod", fd_name(fd, buf, sizeof buf)))
        return -1;
    return REAL("fchmod", int (*)(int, mode_t))(fd, mode);
}

size_t fwrite(const void* data, size_t size, size_t n, FILE* f)
{
    char buf[PATH_MAX];
    if (should_fail("fwrite", fd_name(fileno(f), buf, sizeof buf)))
        return 0;
    return REAL("fwrite", size_t(*)(const void*, size_t, size_t, FILE*))(data, size, n, f);
}

int fflush(FILE* f)
{
    char buf[PATH_MAX];
    if (f && should_fail("fflush", fd_name(fileno(f), buf, sizeof buf)))
        return EOF;
    return REAL("fflush", int (*)(FILE*))(f);
}

int fsync(int fd)
{
    char buf[PATH_MAX];
    struct stat st;
    const int dir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (should_fail(dir ? "fsync-dir" : "fsync", dir ? NULL : fd_name(fd, buf, sizeof buf)))
        return -1;
    return REAL("fsync", int (*)(int))(fd);
}

int fclose(FILE* f)
{
    char buf[PATH_MAX];
    fd_name(fileno(f), buf, sizeof buf);
    const int r = REAL("fclose", int (*)(FILE*))(f);
    /* The stream is gone either way, as when the system's close fails. */
    if (should_fail("fclose", buf))
        return EOF;
    return r;
}

int rename(const char* from, const char* to)
{
    if (should_fail("rename", to))
        return -1;
    return REAL("rename", int (*)(const char*, const char*))(from, to);
}

mode_t umask(mode_t mask)
{
    const char* which = getenv("LYROVANE_FAIL_CALL");
    if (which && strcmp(which, "umask") == 0)
        fprintf(stderr, "fail_call: umask(%03o) called\n", (unsigned)mask);
    return REAL("umask", mode_t(*)(mode_t))(mask);
}
