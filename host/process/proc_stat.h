// A process's own record in /proc/PID/stat: the fields the programs need to
// tell a live process from a gone one, and whose child or group it is.
#pragma once

namespace lyrovane {

struct ProcStat {
    char state = 0; // R, S, D, Z (a zombie), X, ...
    long ppid = 0;
    long pgrp = 0;
    unsigned long long start_time = 0; // in clock ticks since boot
};

// False when the process is gone or its record cannot be read.
bool read_proc_stat(long pid, ProcStat& st);

} // namespace lyrovane
