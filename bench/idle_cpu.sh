#!/usr/bin/env bash
# CPU of the title and of the composer standing idle in a window under Xvfb
# (no GPU), with the renderer SDL picks by itself (SDL_RENDER_DRIVER=opengl:
# OpenGL drawn on the CPU by llvmpipe), with SDL's software renderer on a
# window surface that SDL puts on that same OpenGL (SDL_RENDER_DRIVER=software
# SDL_FRAMEBUFFER_ACCELERATION=1), and with the programs' own choice
# (neither set: the software renderer on a plain window surface). Each
# figure: the process's user + system time over SECONDS of wall time, as a
# share of one core, after two seconds to settle.
#   bench/idle_cpu.sh BUILD_DIR [SECONDS] [RUNS]
set -euo pipefail
BUILD=${1:?build directory}
SECONDS_=${2:-10}
RUNS=${3:-3}
BIN=$(cd "$BUILD/bin" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
for t in Xvfb python3; do command -v $t >/dev/null || { echo "$t not installed" >&2; exit 1; }; done

WORK=$(mktemp -d)
XPID=
PID=
cleanup() {
    if [ -n "$PID" ]; then kill -9 "$PID" 2>/dev/null || true; fi
    "$BIN/lyrovane" /Q /M >/dev/null 2>&1 || true
    if [ -n "$XPID" ]; then kill "$XPID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XPID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
DISPLAY=":$(head -n 1 "$WORK/display")"
export DISPLAY
sleep 0.5

export BLASTER="A220 I7 D1 T1" SDL_AUDIODRIVER=dummy LYROVANE_INSTANCE="bench-idle-$$"
export XDG_RUNTIME_DIR=$WORK/xdg XDG_STATE_HOME=$WORK/state
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset LYROVANE_SCALE LYROVANE_CARD LYROVANE_OPL
cd "$WORK"
cp "$SRC/assets/title.syp" .
printf '\040\002\007\0\001\0\001\0' > SOUND.CFG
mkdir next && printf '#!/bin/sh\nexit 0\n' > next/KELD.EXE && cp next/KELD.EXE next/ZORB.EXE && chmod +x next/*

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU share of one core of process $1 over SECONDS_.
measure() {
    local a b
    a=$(ticks "$1")
    sleep "$SECONDS_"
    b=$(ticks "$1")
    python3 -c "import os,sys; print('%.1f' % (100.0 * (int(sys.argv[2]) - int(sys.argv[1])) / os.sysconf('SC_CLK_TCK') / float(sys.argv[3])))" "$a" "$b" "$SECONDS_"
}
run() { # PROGRAM RENDERER
    local prog=$1 renderer=$2
    unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
    case $renderer in
    sdl) export SDL_RENDER_DRIVER=opengl ;;
    accel) export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=1 ;;
    esac
    if [ "$prog" = title ]; then
        PATH="$WORK/next:$PATH" "$BIN/lyrovane-title" </dev/null >/dev/null 2>&1 &
    else
        PATH="$WORK/next:$PATH" "$BIN/lyrovane-composer" LVSUITE01 </dev/null >/dev/null 2>&1 &
    fi
    PID=$!
    sleep 2
    measure "$PID"
    # The title ends on SIGTERM (stopping the player); the composer takes it
    # as its window's close, a question: it is killed.
    if [ "$prog" = title ]; then kill "$PID" 2>/dev/null || true; else kill -9 "$PID" 2>/dev/null || true; fi
    wait "$PID" 2>/dev/null || true
    PID=
    "$BIN/lyrovane" /Q /M >/dev/null 2>&1 || true
    sleep 0.5
}

printf '%-9s %-34s %s\n' program renderer "CPU % of one core, $RUNS runs of ${SECONDS_} s"
for prog in title composer; do
    for renderer in sdl accel ours; do
        figures=()
        for _ in $(seq "$RUNS"); do figures+=("$(run "$prog" "$renderer")"); done
        case $renderer in
        sdl) label="SDL's pick (OpenGL, llvmpipe)" ;;
        accel) label="software on an OpenGL surface" ;;
        *) label="ours (software, plain surface)" ;;
        esac
        printf '%-9s %-34s %s\n' "$prog" "$label" "${figures[*]}"
    done
done
