#!/usr/bin/env python3
"""The playing copy's cost: CPU share and memory while a six-track song
plays, against the bare emulator core at the same audio rate, and how long
`lyrovane SONG` and a remote-control run take to return; how often the
copy's main thread wakes while it plays (voluntary context switches of that
thread), how long `lyrovane --pause` takes (it waits for the copy to take
the request), and how soon a request written into the segment without the
doorbell is taken.

  bench/resident.py [BUILD] [--seconds S] [--rounds R] [--runs N] [--cores nuked,woody,...]

Runs with SDL_AUDIODRIVER=dummy (real-time pacing, no sound card needed) and
a private LYROVANE_INSTANCE, in a temporary directory. CPU time comes from
/proc/PID/task/*/schedstat (nanoseconds, every thread), memory from /proc/PID/status.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ap = argparse.ArgumentParser()
ap.add_argument("build", nargs="?", default="build")
ap.add_argument("--seconds", type=float, default=10)
ap.add_argument("--runs", type=int, default=20)
ap.add_argument("--rounds", type=int, default=3)
ap.add_argument("--cores", default="nuked,woody,satoh,ken")
a = ap.parse_args()

src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
bindir = os.path.abspath(os.path.join(a.build, "bin"))
player = os.path.join(bindir, "lyrovane")
work = tempfile.mkdtemp(prefix="lv-bench-")
# The segment lives in the work directory (mkdtemp makes it 0700, as a
# runtime directory must be).
env = dict(os.environ, SDL_AUDIODRIVER="dummy", BLASTER="A220 I7 D1 T1",
           LYROVANE_INSTANCE="bench-%d" % os.getpid(), XDG_RUNTIME_DIR=work)
env.pop("LYROVANE_TRACE", None)
seg = os.path.join(work, "lyrovane-%d-%s" % (os.geteuid(), env["LYROVANE_INSTANCE"]))


def run(*args, **kw):
    return subprocess.run(list(args), cwd=work, env=kw.pop("env", env), check=True,
                          stdout=subprocess.DEVNULL, **kw)


def owner():
    with open(seg, "rb") as f:
        return int.from_bytes(f.read(12)[8:12], "little", signed=True)


def present():
    try:
        with open("/proc/%d/stat" % owner()) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in "ZX"
    except OSError:
        return False


def wait(cond, limit=5.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.01)
    return False


def stop():
    if present():
        run(player, "/M", "/Q")
        if not wait(lambda: not present()):
            sys.exit("the copy did not stop")


def cpu_ns(pid):
    """All threads of the process: the audio thread does the work."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


subprocess.run([sys.executable, os.path.join(src, "tools/make_songs.py"), "long",
                os.path.join(work, "long.syp"), "300"], check=True)
# The bare core's reference: the first 30 s of the song's register stream.
run(os.path.join(bindir, "lyrovane-render"), "long.syp", "-o", "ref.wav", "--seconds", "30",
    "--vgm", "long.vgm")

def bare_share(core):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([os.path.join(bindir, "bench_bare_core"), "--vgm", "long.vgm", "--core", core,
                          "--rate", "49716"], cwd=work, env=env, check=True,
                         capture_output=True, text=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    samples = int(out.split(" samples")[0].split()[-1])
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    return 100.0 * cpu / (samples / 49716.0)


def main_wakes(pid):
    with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def copy_share(core):
    run(player, "/M", "/R", "long", env=dict(env, LYROVANE_OPL=core))
    pid = owner()
    time.sleep(1.0)
    c0, w0, t0 = cpu_ns(pid), main_wakes(pid), time.monotonic()
    time.sleep(a.seconds)
    c1, w1, t1 = cpu_ns(pid), main_wakes(pid), time.monotonic()
    share = 100.0 * (c1 - c0) / ((t1 - t0) * 1e9)
    mem = status_kb(pid, "VmRSS") / 1024.0, status_kb(pid, "VmHWM") / 1024.0
    stop()
    return share, mem, (w1 - w0) / (t1 - t0)


def pause_taken(n):
    """A pause request and its taking back written straight into the
    segment's request byte (offset 57), each timed until the copy clears it."""
    import mmap
    times = []
    with open(seg, "r+b") as f:
        m = mmap.mmap(f.fileno(), 0)
        for i in range(n):
            time.sleep(0.05 + 0.011 * (i % 7))  # not in step with the device period
            t = time.perf_counter()
            m[57] = ord("P") if i % 2 == 0 else ord("p")
            while m[57] != 0 and time.perf_counter() - t < 2:
                time.sleep(0.0002)
            times.append(time.perf_counter() - t)
        m.close()
    return times


print("Medians of %d rounds, bare and copy in turn; %.0f s of play a round." % (a.rounds, a.seconds))
print("core    copy CPU %  bare CPU %  copy/bare (range)     RSS MB  peak RSS MB  main wakes/s")
for core in a.cores.split(","):
    copies, bares, ratios, mems, wakes = [], [], [], [], []
    for _ in range(a.rounds):
        b = bare_share(core)
        c, mem, w = copy_share(core)
        bares.append(b)
        copies.append(c)
        ratios.append(c / b)
        mems.append(mem)
        wakes.append(w)
    print("%-7s %10.2f  %10.2f  %5.2f (%.2f-%.2f)  %9.1f  %11.1f  %12.1f" % (
        core, statistics.median(copies), statistics.median(bares), statistics.median(ratios),
        min(ratios), max(ratios), max(m[0] for m in mems), max(m[1] for m in mems), max(wakes)))

# Returning: an install (the copy stopped between runs) and a remote control.
install = []
for _ in range(a.runs):
    t = time.perf_counter()
    run(player, "/M", "/R", "long")
    install.append(time.perf_counter() - t)
    stop()
run(player, "/M", "/R", "long")
remote = []
for i in range(a.runs):
    t = time.perf_counter()
    run(player, "/M", "/V:%d" % (200 + i % 50))
    remote.append(time.perf_counter() - t)
paused = pause_taken(a.runs)
fronts = []
for i in range(a.runs):
    time.sleep(0.05 + 0.011 * (i % 7))
    t = time.perf_counter()
    run(player, "--pause" if i % 2 == 0 else "--resume")
    fronts.append(time.perf_counter() - t)
stop()
ms = lambda v: "median %.1f ms, max %.1f ms" % (1000 * statistics.median(v), 1000 * max(v))
print("lyrovane SONG returns:      %s (%d runs)" % (ms(install), a.runs))
print("lyrovane /V:n returns:      %s (%d runs)" % (ms(remote), a.runs))
print("lyrovane --pause/--resume:  %s (%d runs; they ring the copy's doorbell)" % (ms(fronts), a.runs))
print("a bare pause request:       %s (%d requests written into the segment, no doorbell:"
      " taken at the copy's next tick)" % (ms(paused), a.runs))
