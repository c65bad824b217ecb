// SIGINT, SIGTERM and SIGHUP caught rather than fatal, so that a program
// with a screen can put it back and stop what it started before it ends.
// The handler only records the signal and wakes a self-pipe; the program's
// loops poll quit_signal() or wait on quit_signal_fd().
#pragma once

namespace lyrovane {

// Installs the handlers (without SA_RESTART, so a blocking call returns
// EINTR). A signal ignored at the start (nohup, a background job) stays
// ignored. Install before SDL or ncurses start: both leave a handler that is
// already there alone. Safe to call twice.
void catch_quit_signals();
// The first of the three signals that arrived, 0 while none has.
int quit_signal();
// Readable once a signal arrived; -1 before catch_quit_signals.
int quit_signal_fd();
// The exit status for a program that ends on signal sig: 128 + sig.
inline int quit_status(int sig)
{
    return 128 + sig;
}
// From now on the first quit signal caught is passed on to every child of
// this process, so that a program it waits for (setup, run through a shared
// library with its own copy of these calls) ends with it rather than
// outliving it. A thread waits for it; call after catch_quit_signals.
void pass_quit_signal_to_children();
// Forgets the signal that arrived (tests).
void quit_signal_reset();

} // namespace lyrovane
