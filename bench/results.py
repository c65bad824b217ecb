#!/usr/bin/env python3
"""Runs the benchmarks and writes bench/RESULTS.md from this run alone.

  bench/results.py [BUILD] [--quick] [--out FILE]

Every figure in the file comes from the run that wrote it: each script
measures its ratios against its own anchor (the bare core, adplay, ...) in
the same run, and its table is taken as it printed it. --quick shortens the
runs (fewer rounds and seconds) so the whole takes a few minutes; the file
says which mode wrote it. A benchmark is one line of BENCHES below; every
built bench_* program not named there is run too, in its own section.
"""
import argparse
import datetime
import os
import platform
import re
import shutil
import subprocess
import sys
import time

ap = argparse.ArgumentParser()
ap.add_argument("build", nargs="?", default="build")
ap.add_argument("--quick", action="store_true")
ap.add_argument("--out", default=None)
a = ap.parse_args()

src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(a.build)
out_path = a.out or os.path.join(src, "bench", "RESULTS.md")
have_xvfb = shutil.which("Xvfb") is not None


def q(quick, full):
    return quick if a.quick else full


def goals_resident(text):
    """The copy against the bare core flat out, and its main thread's wakes."""
    lines = []
    for m in re.finditer(r"^(nuked|woody|satoh|ken)\s+\S+\s+\S+\s+([\d.]+) \([^)]*\)\s+\S+\s+\S+\s+([\d.]+)", text, re.M):
        core, ratio, wakes = m.group(1), float(m.group(2)), float(m.group(3))
        goal = 1.3 if core == "satoh" else 1.1
        lines.append("the copy with %s: %.2f times the bare core (goal %.1f): %s" %
                     (core, ratio, goal, "met" if ratio <= goal else "missed"))
        lines.append("the copy's main thread with %s: %.1f wake-ups a second (goal 5): %s" %
                     (core, wakes, "met" if wakes <= 5 else "missed"))
    return lines


def goals_window(text):
    lines = []
    for m in re.finditer(r"^(lyrovane-\S+)\s+([\d.]+) \([^)]*\)\s+([\d.]+) \([^)]*\)", text, re.M):
        prog, ms, mb = m.group(1), float(m.group(2)), float(m.group(3))
        lines.append("%s: first picture %.0f ms (goal 150), peak %.1f MB (goal 30): %s" %
                     (prog, ms, mb, "met" if ms <= 150 and mb <= 30 else "missed"))
    return lines


def goals_render(text):
    lines = []
    for m in re.finditer(r"^(nuked|woody|satoh|ken)\s+bare\s+\S+\s+\S+\s+\S+\s+([\d.]+)", text, re.M):
        core, ratio = m.group(1), float(m.group(2))
        # The column is the other form's CPU over ours: above 1, ours is faster.
        lines.append("render with %s against the bare core: speed %.2f (goal 0.97): %s" %
                     (core, ratio, "met" if ratio >= 0.97 else "missed"))
    return lines


def goals_dense(text):
    lines = []
    for m in re.finditer(r"^(nuked|woody|satoh|ken)\s+\d+\s+\d+\s+([\d.]+)", text, re.M):
        core, ratio = m.group(1), float(m.group(2))
        lines.append("render of a dense song with %s against the bare core, by instructions: %.3f (goal 0.97): %s" %
                     (core, ratio, "met" if ratio >= 0.97 else "missed"))
    return lines


# (title, command, extra environment, when, goals): {build} is the build
# directory. Adding a benchmark script is adding a line.
BENCHES = [
    ("The playing copy", ["python3", "bench/resident.py", "{build}", "--seconds", q("5", "10"), "--rounds",
                          "3", "--runs", q("10", "30")], {}, True, goals_resident),
    ("Render throughput against adplay and the bare core", ["bench/render_vs_adplay.sh", "{build}"],
     {"RUNS": q("1", "3")}, True, goals_render),
    ("A dense song's render against the bare core", ["bench/dense_render.sh", "{build}"], {}, True, goals_dense),
    ("Live playback CPU share", ["{build}/bin/bench_live_cpu", "--song", "{work}/long.syp", "--core", "satoh",
                                 "--seconds", q("3", "5"), "--rounds", "3"], {"SDL_AUDIODRIVER": "dummy"}, True, None),
    ("How the render's cost grows", ["bench/render_scaling.sh", "{build}"], {"RUNS": "1"}, not a.quick, None),
    ("Window programs starting under Xvfb", ["python3", "bench/window_start.py", "{build}", "--runs", q("3", "7")],
     {}, have_xvfb, goals_window),
    ("Idle programs under Xvfb", ["bench/idle_cpu.sh", "{build}"], {}, have_xvfb and not a.quick, None),
]
# The render_* scripts another change adds are taken as they come.
named = {c[1][1] if c[1][0] == "python3" else c[1][0] for c in BENCHES}
for f in sorted(os.listdir(os.path.join(src, "bench"))):
    rel = "bench/" + f
    if f.startswith("render_") and f.endswith(".sh") and rel not in named:
        BENCHES.append((f, [rel, "{build}"], {"RUNS": "1"}, True, None))
    elif f.startswith("render_") and f.endswith(".py") and rel not in named:
        BENCHES.append((f, ["python3", rel, "{build}"], {"RUNS": "1"}, True, None))
# Google Benchmark programs and the others, every one built.
GBENCH_QUICK = ["--benchmark_min_time=0.05"]
for f in sorted(os.listdir(os.path.join(build, "bin"))):
    if f.startswith("bench_") and f not in ("bench_live_cpu",) and not f.endswith(".so"):
        args = ["{build}/bin/" + f]
        if f != "bench_bare_core" and a.quick:
            args += GBENCH_QUICK
        BENCHES.append((f, args, {}, True, None))

work = os.path.join(build, "bench-work")
os.makedirs(work, exist_ok=True)
subprocess.run([sys.executable, os.path.join(src, "tools/make_songs.py"), "long", os.path.join(work, "long.syp"),
                "300"], check=True)

sections, goals, failed = [], [], []
started = time.monotonic()
load = os.getloadavg()[0]
for title, cmd, extra, when, goal_fn in BENCHES:
    if not when:
        continue
    argv = [c.format(build=build, work=work) for c in cmd]
    print("== %s: %s" % (title, " ".join(argv)), flush=True)
    t0 = time.monotonic()
    # Once more after a failure: on a shared machine an Xvfb can be slow to
    # come up, and the table is worth the minute.
    for attempt in range(2):
        p = subprocess.run(argv, cwd=src, env=dict(os.environ, **extra), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        if p.returncode == 0:
            break
    took = time.monotonic() - t0
    text = p.stdout.rstrip()
    print(text, flush=True)
    shown = " ".join(("%s=%s " % kv for kv in extra.items())) + " ".join(
        c.replace(build, a.build).replace(work, a.build + "/bench-work") for c in argv)
    if p.returncode != 0:
        failed.append(title)
    sections.append((title, shown, text, p.returncode, took))
    if goal_fn and p.returncode == 0:
        goals += goal_fn(text)

now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
cpu = ""
try:
    with open("/proc/cpuinfo") as f:
        cpu = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "")
except OSError:
    pass
doc = ["# Benchmark figures", "",
       "Written by `make bench%s` (`bench/results.py`) on %s, %s, %d CPUs%s, load average %.1f at the start; "
       "%.0f minutes in all. Every figure below is of this run: each ratio is taken against its anchor "
       "in the same run, as the script that prints it says. The machine is shared and noisy (10-20 %% "
       "from run to run). Earlier figures and how they were reached: `bench/HISTORY.md`." %
       (" QUICK=1" if a.quick else "", now, platform.machine(), os.cpu_count(), " (" + cpu + ")" if cpu else "",
        load, (time.monotonic() - started) / 60), ""]
doc += ["## Goals", ""]
doc += ["- " + g for g in goals] or ["(no goal was measured in this run)"]
if failed:
    doc += ["", "Failed in this run: " + ", ".join(failed) + "."]
for title, shown, text, rc, took in sections:
    doc += ["", "## " + title, "", "`%s` (%.0f s%s):" % (shown, took, "" if rc == 0 else ", exit %d" % rc), "",
            "```", text, "```"]
with open(out_path + ".tmp", "w") as f:
    f.write("\n".join(doc) + "\n")
os.replace(out_path + ".tmp", out_path)
print("wrote %s" % out_path)
sys.exit(1 if failed else 0)
