#!/usr/bin/env python3
"""Runs a program as a user's shell would, but as a child subreaper, so that
the detached copy it leaves behind becomes our child and its end (exit code
or signal) can be seen.

reaper.py [--block-term] [--extra-fd] [--then CMD] [--reap SECS] -- PROG ARGS...

--block-term  PROG starts with SIGTERM ignored and blocked, as a careless
              caller might leave it
--extra-fd    PROG gets the write end of a pipe as fd 3
--then CMD    run `sh -c CMD` once PROG has returned
--reap SECS   wait up to SECS for every process left behind to end

Prints: rc=N, PROG's output as "out: LINE" and "err: LINE", "eof NAME yes|no"
for each pipe (its end of file within 3 s of PROG's return), "reaped exit=N"
or "reaped signal=N" for each process left behind that ended, and "left PID"
for each one still there at the end (then killed by its pid).
"""
import ctypes
import os
import select
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def main():
    args = sys.argv[1:]
    block_term = extra_fd = False
    then = None
    reap = 0.0
    while args and args[0] != "--":
        opt = args.pop(0)
        if opt == "--block-term":
            block_term = True
        elif opt == "--extra-fd":
            extra_fd = True
        elif opt == "--then":
            then = args.pop(0)
        elif opt == "--reap":
            reap = float(args.pop(0))
        else:
            sys.exit("reaper.py: unknown option " + opt)
    prog = args[1:]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("reaper.py: prctl failed")

    pipes = {}
    out_r, out_w = os.pipe()
    err_r, err_w = os.pipe()
    pipes["stdout"] = out_r
    pipes["stderr"] = err_r
    pass_fds = ()
    if extra_fd:
        x_r, x_w = os.pipe()
        pipes["fd3"] = x_r

    def prepare():
        if extra_fd:
            os.dup2(x_w, 3)
        if block_term:
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})

    if extra_fd:
        pass_fds = (x_w,)
    child = subprocess.Popen(prog, stdin=subprocess.DEVNULL, stdout=out_w, stderr=err_w,
                             preexec_fn=prepare, pass_fds=pass_fds, close_fds=True)
    os.close(out_w)
    os.close(err_w)
    if extra_fd:
        os.close(x_w)

    # Read everything the program (and whatever it left) writes, until each
    # pipe ends or 3 s after the program returned.
    data = {name: b"" for name in pipes}
    open_fds = dict(pipes)
    rc = None
    deadline = None
    start = time.monotonic()
    while open_fds:
        if rc is None:
            rc = child.poll()
            if rc is not None:
                deadline = time.monotonic() + 3
        now = time.monotonic()
        if deadline is not None and now >= deadline:
            break
        if rc is None and now - start > 60:
            child.kill()
        ready, _, _ = select.select(list(open_fds.values()), [], [], 0.05)
        for fd in ready:
            chunk = os.read(fd, 65536)
            name = next(n for n, f in open_fds.items() if f == fd)
            if chunk:
                data[name] += chunk
            else:
                del open_fds[name]
    if rc is None:
        rc = child.wait(timeout=60)
    print("rc=%d" % rc)
    for name, prefix in (("stdout", "out"), ("stderr", "err")):
        for line in data[name].decode(errors="replace").splitlines():
            print("%s: %s" % (prefix, line))
    for name in pipes:
        print("eof %s %s" % (name, "no" if name in open_fds else "yes"))
        os.close(pipes[name])
    sys.stdout.flush()

    if then:
        subprocess.run(["sh", "-c", then], timeout=60)

    end = time.monotonic() + reap
    while True:
        try:
            pid, status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            if time.monotonic() >= end:
                break
            time.sleep(0.02)
            continue
        if os.WIFSIGNALED(status):
            print("reaped signal=%d" % os.WTERMSIG(status))
        else:
            print("reaped exit=%d" % os.WEXITSTATUS(status))
    # What is still there is ours (reparented to us): ended by its pid.
    me = str(os.getpid())
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == me:
            print("left %s" % entry)
            try:
                os.kill(int(entry), signal.SIGKILL)
                os.waitpid(int(entry), 0)
            except OSError:
                pass
    sys.stdout.flush()


if __name__ == "__main__":
    main()
