#!/usr/bin/env bash
# How the render's cost grows: CPU seconds of lyrovane-render (whole process,
# /usr/bin/time) against the song's length (LENGTHS seconds of the five-minute
# six-track song, repeated) and against the voices sounding at once (one track
# of N-note chords changing every 4 ticks, 1 to 9 notes, VOICE_SECONDS long),
# with a straight line fitted to each: the slope and the intercept. Medians
# of RUNS rounds.
#
#   bench/render_scaling.sh BUILD_DIR   (environment: CORE=nuked RUNS=3 LENGTHS="60 300 1500" VOICE_SECONDS=60)
set -euo pipefail
BUILD=$(cd "${1:?usage: render_scaling.sh BUILD_DIR}" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
CORE=${CORE:-nuked}
RUNS=${RUNS:-3}
LENGTHS=${LENGTHS:-"60 300 1500"}
VOICE_SECONDS=${VOICE_SECONDS:-60}
R=$BUILD/bin/lyrovane-render
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# cpu ARGS...: median CPU seconds (user + sys) of RUNS renders.
cpu() {
    for _ in $(seq "$RUNS"); do
        /usr/bin/time -f '%U %S' -o "$WORK/t" "$R" "$@" -o "$WORK/x.wav" --core "$CORE" --quiet
        awk '{print $1 + $2}' "$WORK/t"
    done | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'
}
fit() { # lines "x y": slope and intercept of the least-squares line, and the worst residual
    awk '{x[NR]=$1; y[NR]=$2; sx+=$1; sy+=$2; sxx+=$1*$1; sxy+=$1*$2}
         END{n=NR; b=(n*sxy-sx*sy)/(n*sxx-sx*sx); a=(sy-b*sx)/n; w=0
             for(i=1;i<=n;i++){r=y[i]-(a+b*x[i]); if(r<0)r=-r; if(r/y[i]>w)w=r/y[i]}
             printf "slope %.4g, intercept %.3f s, worst residual %.1f %%\n", b, a, 100*w}'
}

python3 "$SRC/tools/make_songs.py" long "$WORK/long.syp" 300 >/dev/null
echo "core $CORE, $RUNS rounds, CPU seconds of the whole process"
echo "length (s)  cpu (s)"
: > "$WORK/len"
for s in $LENGTHS; do
    c=$(cpu "$WORK/long.syp" --repeat --seconds "$s")
    printf '%10s  %7s\n' "$s" "$c"
    echo "$s $c" >> "$WORK/len"
done
echo "against length: $(fit < "$WORK/len") (slope: CPU seconds per audio second)"

echo "voices  cpu (s)"
: > "$WORK/voices"
ticks=$((VOICE_SECONDS * 182 / 10 / 4))
for n in 1 2 3 4 5 6 7 8 9; do
    chord=""
    for i in $(seq 0 $((n - 1))); do chord="$chord${chord:++}$((48 + 4 * i))"; done
    other=""
    for i in $(seq 0 $((n - 1))); do other="$other${other:++}$((50 + 4 * i))"; done
    body=""
    for _ in $(seq $((ticks / 2))); do body="$body${body:+,}$chord/4,$other/4"; done
    python3 "$SRC/tests/e2e/lib/song.py" "$WORK/v$n.syp" "0:200:$body"
    c=$(cpu "$WORK/v$n.syp" --seconds "$VOICE_SECONDS")
    printf '%6s  %7s\n' "$n" "$c"
    echo "$n $c" >> "$WORK/voices"
done
echo "against voices: $(fit < "$WORK/voices") (slope: CPU seconds per voice)"
