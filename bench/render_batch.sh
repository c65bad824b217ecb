#!/usr/bin/env bash
# Batch throughput of lyrovane-render SONG... --out-dir DIR -j N against one
# render of one song: N copies of a SONG_SECONDS-long six-track song rendered
# with -j N, for N in JOBS (those up to the online cores), wall-clock medians
# of RUNS rounds. speed-up = N x (one render's wall) / (the batch's wall); the
# goal is at least 0.85 x N on N free cores, and the eight songs of -j 8 in
# no more than two renders of one (batch/one at most 2).
#
#   bench/render_batch.sh BUILD_DIR   (environment: RUNS=3 SONG_SECONDS=60 JOBS="1 2 4 8" CORE=nuked)
set -euo pipefail
BUILD=$(cd "${1:?usage: render_batch.sh BUILD_DIR}" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${RUNS:-3}
SONG_SECONDS=${SONG_SECONDS:-60}
JOBS=${JOBS:-"1 2 4 8"}
CORE=${CORE:-nuked}
R=$BUILD/bin/lyrovane-render
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cores=$(nproc)

python3 "$SRC/tools/make_songs.py" long "$WORK/song.syp" "$SONG_SECONDS" >/dev/null
mkdir "$WORK/songs"
for i in $(seq 8); do cp "$WORK/song.syp" "$WORK/songs/s$i.syp"; done

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
# wall ARGS...: median wall-clock seconds of RUNS runs of the render.
wall() {
    for _ in $(seq "$RUNS"); do
        rm -rf "$WORK/out" && mkdir "$WORK/out"
        local t0 t1
        t0=$(now)
        "$R" "$@" --core "$CORE" --quiet
        t1=$(now)
        awk -v a="$t0" -v b="$t1" 'BEGIN{print b - a}'
    done | median
}

one=$(wall "$WORK/song.syp" -o "$WORK/out/one.wav")
echo "lyrovane-render batch: $cores cores online, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "song of $SONG_SECONDS s, core $CORE, $RUNS rounds, wall-clock medians; one render of one song: $(printf '%.2f' "$one") s"
echo "| -j N | songs | wall (s) | speed-up | goal (0.85 N) | batch/one |"
echo "| ---: | ---: | ---: | ---: | ---: | ---: |"
for n in $JOBS; do
    if [ "$n" -gt "$cores" ]; then
        echo "| $n | - | - | - | - | (only $cores cores) |"
        continue
    fi
    songs=()
    for i in $(seq "$n"); do songs+=("$WORK/songs/s$i.syp"); done
    t=$(wall "${songs[@]}" --out-dir "$WORK/out" -j "$n")
    awk -v n="$n" -v t="$t" -v one="$one" 'BEGIN{
        s = n * one / t
        printf "| %d | %d | %.2f | %.2f | %.2f%s | %.2f |\n", n, n, t, s, 0.85 * n, (s >= 0.85 * n ? "" : " (missed)"), t / one }'
done
