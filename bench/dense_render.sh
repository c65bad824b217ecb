#!/usr/bin/env bash
# A dense song's render against the bare core, by instructions (callgrind,
# deterministic, so the machine's load does not enter): six tracks of
# four-note chords changing every tick or two, where nearly every register
# write falls on a sample of its own and so cuts the core's calls.
#
#   bench/dense_render.sh BUILD_DIR     (environment: CORES="satoh" CHORDS=1500)
set -euo pipefail
BUILD=${1:?usage: dense_render.sh BUILD_DIR}
SRC=$(cd "$(dirname "$0")/.." && pwd)
CORES=${CORES:-satoh}
CHORDS=${CHORDS:-1500}
RENDER=$BUILD/bin/lyrovane-render
BARE=$BUILD/bin/bench_bare_core
for p in "$RENDER" "$BARE"; do
    [ -x "$p" ] || { echo "dense_render: $p not built" >&2; exit 1; }
done
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed: no instruction counts (apt-get install valgrind)"
    exit 0
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

tracks=()
for ch in 0 1 2 3 4 5; do
    c=""
    for ((i = 0; i < CHORDS; i++)); do
        p=$((40 + (i * 7 + ch * 5) % 40))
        c+="$p+$((p + 4))+$((p + 7))+$((p + 11))/$((1 + (i + ch) % 2)),"
    done
    tracks+=("$ch:200:${c%,}")
done
python3 "$SRC/tests/e2e/lib/song.py" "$WORK/dense.syp" "${tracks[@]}"

instructions() { # callgrind's total of the command that follows
    valgrind --tool=callgrind --callgrind-out-file="$WORK/cg" "$@" >/dev/null 2>"$WORK/log"
    awk '/Collected :/ { print $NF }' "$WORK/log"
}

printf '%-7s %14s %14s %10s\n' core "ours Ir" "bare Ir" "bare/ours"
for core in $CORES; do
    "$RENDER" "$WORK/dense.syp" -o "$WORK/x.wav" --core "$core" --rate 49716 --vgm "$WORK/dense.vgm" >/dev/null
    ours=$(instructions "$RENDER" "$WORK/dense.syp" -o "$WORK/x.wav" --core "$core" --rate 49716)
    bare=$(instructions "$BARE" --vgm "$WORK/dense.vgm" --core "$core" --rate 49716)
    awk -v c="$core" -v o="$ours" -v b="$bare" 'BEGIN { printf "%-7s %14.0f %14.0f %10.3f\n", c, o, b, b / o }'
done
echo "bare/ours above 1: ours runs fewer instructions (the whole process, start-up and the WAV included)"
