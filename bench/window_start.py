#!/usr/bin/env python3
"""Start-up cost of the window programs under an Xvfb of their own (no GPU:
its only OpenGL is Mesa's llvmpipe): the time from exec to the first picture
handed to the display, the peak resident memory (VmHWM) once the window
stands, and whether a 3D driver (libGL, libLLVM, a Mesa DRI driver) is
mapped. The first picture is timed by libbench_first_present.so, preloaded.
Goals: the first picture within 150 ms, at most 30 MB peak.

  bench/window_start.py [BUILD] [--runs N] [--settle S] [--env ENV=VALUE ...]

--env sets a variable for the programs (SDL_RENDER_DRIVER=opengl, say).
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ap = argparse.ArgumentParser()
ap.add_argument("build", nargs="?", default="build")
ap.add_argument("--runs", type=int, default=5)
ap.add_argument("--settle", type=float, default=1.5)
ap.add_argument("--env", action="append", default=[], help="ENV=VALUE for the programs")
a = ap.parse_args()

src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(a.build)
bindir = os.path.join(build, "bin")
shim = os.path.join(build, "lib", "libbench_first_present.so")
if not shutil.which("Xvfb") or not shutil.which("xdotool") or not os.path.exists(shim):
    sys.exit("needs Xvfb, xdotool and %s (cmake --build %s)" % (shim, a.build))

work = tempfile.mkdtemp(prefix="lv-winstart-")
rfd, wfd = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-noreset", "-screen", "0", "1280x1024x24",
                         "-nolisten", "tcp"], pass_fds=[wfd], stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
os.close(wfd)
display = os.read(rfd, 32).decode().strip()
os.close(rfd)
# The number comes before the server takes clients.
for _ in range(50):
    if subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=":" + display),
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        break
    time.sleep(0.1)
env = dict(os.environ, DISPLAY=":" + display, BLASTER="A220 I7 D1 T1", SDL_AUDIODRIVER="dummy",
           LYROVANE_INSTANCE="bench-win-%d" % os.getpid(), XDG_RUNTIME_DIR=work,
           XDG_STATE_HOME=os.path.join(work, "state"),
           PATH=os.path.join(work, "next") + ":/usr/bin:/bin")
for k in ("SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "LYROVANE_SCALE", "LYROVANE_CARD",
          "LYROVANE_OPL", "LYROVANE_TRACE", "LD_PRELOAD"):
    env.pop(k, None)
for pair in a.env:
    k, _, v = pair.partition("=")
    env[k] = v
os.chmod(work, 0o700)
shutil.copy(os.path.join(src, "assets", "title.syp"), work)
with open(os.path.join(work, "SOUND.CFG"), "wb") as f:
    f.write(b"\x20\x02\x07\x00\x01\x00\x01\x00")
os.mkdir(os.path.join(work, "next"))
for name in ("KELD.EXE", "ZORB.EXE"):
    p = os.path.join(work, "next", name)
    with open(p, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(p, 0o755)

GOAL_FIRST_MS, GOAL_PEAK_MB = 150, 30
DRIVERS = ("libGL.so", "libGLX", "libEGL", "libLLVM", "/dri/", "libgallium", "libglapi")


def status(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def one(prog, args):
    mark = os.path.join(work, "first")
    if os.path.exists(mark):
        os.unlink(mark)
    e = dict(env, LD_PRELOAD=shim, FIRST_PRESENT_FILE=mark)
    log = tempfile.TemporaryFile()
    t0 = time.monotonic_ns()
    p = subprocess.Popen([os.path.join(bindir, prog)] + args, cwd=work, env=e, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=log)
    end = time.monotonic() + 10
    while not os.path.exists(mark) and time.monotonic() < end and p.poll() is None:
        time.sleep(0.002)
    time.sleep(0.05)  # the file's one line written
    try:
        with open(mark) as f:
            first = (int(f.read()) - t0) / 1e6
    except (OSError, ValueError):
        first = float("nan")
    time.sleep(a.settle)
    if p.poll() is not None:
        log.seek(0)
        sys.exit("%s ended with status %d: %s" % (prog, p.returncode, log.read().decode(errors="replace")))
    hwm = status(p.pid, "VmHWM") / 1024.0
    with open("/proc/%d/maps" % p.pid) as f:
        gl = any(d in line for line in f for d in DRIVERS)
    p.send_signal(signal.SIGKILL)
    p.wait()
    subprocess.run([os.path.join(bindir, "lyrovane"), "/Q", "/M"], cwd=work, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
    time.sleep(0.3)
    return first, hwm, gl


try:
    print("environment: %s" % (" ".join(a.env) or "(the programs' own choice)"))
    print("%-18s %-32s %-24s %-9s %s" % ("program", "first picture ms (median, range)", "peak RSS MB (median)",
                                        "3D driver", "goals (%d ms, %d MB)" % (GOAL_FIRST_MS, GOAL_PEAK_MB)))
    for prog, args in (("lyrovane-composer", ["LVSUITE01"]), ("lyrovane-title", []), ("lyrovane-suite", [])):
        runs = [one(prog, args) for _ in range(a.runs)]
        firsts = [r[0] for r in runs]
        hwms = [r[1] for r in runs]
        first, peak = statistics.median(firsts), statistics.median(hwms)
        met = first <= GOAL_FIRST_MS and peak <= GOAL_PEAK_MB
        print("%-18s %-32s %-24s %-9s %s" %
              (prog, "%.1f (%.1f-%.1f)" % (first, min(firsts), max(firsts)),
               "%.1f (%.1f-%.1f)" % (peak, min(hwms), max(hwms)), "yes" if any(r[2] for r in runs) else "no",
               "met" if met else "missed"))
finally:
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(work, ignore_errors=True)
