#include "host/process/proc_stat.h"

#include <cstdio>
#include <cstring>

namespace lyrovane {

bool read_proc_stat(long pid, ProcStat& st)
{
    if (pid <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    // The kernel's own record of a process, not a file anyone names to us:
    // no need for the checked reader.
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command name may hold blanks and brackets: the fields start after
    // the last ')'. Fields 3 (state), 4 (ppid), 5 (pgrp) ... 22 (start time).
    const char* p = std::strrchr(buf, ')');
    ProcStat got;
    if (!p
        || std::sscanf(p + 1, " %c %ld %ld %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                       &got.state, &got.ppid, &got.pgrp, &got.start_time)
            != 4)
        return false;
    st = got;
    return true;
}

} // namespace lyrovane
