// The system calls of the atomic writer, in one table, so that a test can
// make any one of them fail and see what the writer leaves behind. The
// defaults are the system's own; nothing but a test changes them.
#pragma once
#include <cstddef>
#include <cstdio>
#include <sys/types.h>

namespace lyrovane {

struct WriterCalls {
    int (*make_temp)(char* name_template, int flags); // mkostemp
    int (*fchown)(int fd, uid_t owner, gid_t group); // the old file's group
    int (*fchmod)(int fd, mode_t mode); // the old file's mode
    std::FILE* (*fdopen)(int fd, const char* mode);
    size_t (*fwrite)(const void* data, size_t size, size_t n, std::FILE* f); // AtomicFile::write
    int (*fflush)(std::FILE* f);
    int (*fsync)(int fd); // the temporary file
    int (*fclose)(std::FILE* f);
    int (*rename)(const char* from, const char* to);
    int (*rename_noreplace)(const char* from, const char* to); // renameat2 with RENAME_NOREPLACE
    int (*link)(const char* from, const char* to); // create-only where renameat2 has no flags
    int (*open_dir)(const char* path); // the directory, to sync it
    int (*fsync_dir)(int fd);
};

extern WriterCalls writer_calls;
// The system's own, to put back or to call from a replacement.
extern const WriterCalls system_writer_calls;

} // namespace lyrovane
