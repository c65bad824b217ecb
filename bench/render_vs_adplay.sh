#!/usr/bin/env bash
# Render throughput of a five-minute six-track song, per emulator core, in
# three forms measured side by side in one run:
#   ours    lyrovane-render SONG -o X.wav --core C --rate R
#   adplay  Debian's adplay playing our own --vgm export of the song to a WAV
#           with the same core, rate and one chip (mono; nuked only renders
#           stereo in adplay, so it gets --stereo there: the core computes both
#           channels in every form, ours keeps one)
#   bare    the bare libadplug core fed the same register stream in memory
#           (bench_bare_core --vgm), the floor for any renderer of this stream
# Each form runs as a whole process under /usr/bin/time, RUNS rounds (the
# three forms in turn each round); figures are medians over the rounds.
# x real time = audio seconds written / CPU seconds (user + sys).
# ours/adplay and ours/bare are speed ratios, ours' x real time over the
# other's, the median of the per-round ratios: above 1 means ours is faster.
#
#   bench/render_vs_adplay.sh BUILD_DIR     (environment: RUNS=3 SECONDS_LONG=300 RATE=49716 CORES="...")
set -euo pipefail

BUILD=${1:?usage: render_vs_adplay.sh BUILD_DIR}
BUILD=$(cd "$BUILD" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${RUNS:-3}
SONG_SECONDS=${SECONDS_LONG:-300}
RATE=${RATE:-49716}
CORES=${CORES:-"nuked woody satoh ken"}
RENDER=$BUILD/bin/lyrovane-render
BARE=$BUILD/bin/bench_bare_core

for p in "$RENDER" "$BARE"; do
    [ -x "$p" ] || { echo "render_vs_adplay: $p not built" >&2; exit 1; }
done
HAVE_ADPLAY=1
command -v adplay >/dev/null 2>&1 || HAVE_ADPLAY=0
GNU_TIME=/usr/bin/time
[ -x "$GNU_TIME" ] || GNU_TIME=

WORK=$(mktemp -d "${TMPDIR:-/tmp}/lyrovane-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

python3 "$SRC/tools/make_songs.py" long "$WORK/long.syp" "$SONG_SECONDS"
"$RENDER" "$WORK/long.syp" -o "$WORK/export.wav" --rate "$RATE" --vgm "$WORK/long.vgm"
rm -f "$WORK/export.wav"

# measure NAME CMD...: runs CMD, appends "cpu_s peak_kb" to $WORK/NAME.
measure() {
    local name=$1
    shift
    if [ -n "$GNU_TIME" ]; then
        "$GNU_TIME" -f '%U %S %M' -o "$WORK/t" "$@" >/dev/null 2>&1
        awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$WORK/t" >>"$WORK/$name"
    else
        local TIMEFORMAT='%U %S'
        { time "$@" >/dev/null 2>&1; } 2>"$WORK/t"
        awk '{ printf "%.3f 0\n", $1 + $2 }' "$WORK/t" >>"$WORK/$name"
    fi
}

# Audio seconds in a 16-bit WAV of the given channel count (44-byte header).
wav_seconds() {
    local size
    size=$(stat -c %s "$1")
    awk -v s="$size" -v c="$2" -v r="$RATE" 'BEGIN { printf "%.3f", (s - 44) / (2 * c * r) }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { awk -v k="$2" '{ print $k }' "$WORK/$1"; }

printf '%-7s %-7s %8s %10s %9s %12s %9s\n' core form "audio s" "CPU s" "x real" "ours/form" "peak MB"
for core in $CORES; do
    if [ "$core" = nuked ]; then adch=--stereo; adn=2; else adch=--mono; adn=1; fi
    rm -f "$WORK/ours.$core" "$WORK/adplay.$core" "$WORK/bare.$core"
    for ((i = 0; i < RUNS; i++)); do
        measure "ours.$core" "$RENDER" "$WORK/long.syp" -o "$WORK/ours.wav" --core "$core" --rate "$RATE"
        if [ "$HAVE_ADPLAY" = 1 ]; then
            measure "adplay.$core" adplay -O disk -d "$WORK/adplay.wav" -e "$core" -f "$RATE" --16bit $adch -o -q "$WORK/long.vgm"
        fi
        measure "bare.$core" "$BARE" --vgm "$WORK/long.vgm" --core "$core" --rate "$RATE"
    done
    ours_s=$(wav_seconds "$WORK/ours.wav" 1)
    adplay_s=
    forms="ours bare"
    if [ "$HAVE_ADPLAY" = 1 ]; then
        adplay_s=$(wav_seconds "$WORK/adplay.wav" "$adn")
        forms="ours adplay bare"
    fi
    for form in $forms; do
        # The bare core renders the export's whole length, as ours does.
        case $form in
            adplay) secs=$adplay_s ;;
            *) secs=$ours_s ;;
        esac
        cpu=$(column_of "$form.$core" 1 | median)
        kb=$(column_of "$form.$core" 2 | median)
        x=$(awk -v a="$secs" -v c="$cpu" 'BEGIN { printf "%.1f", a / c }')
        if [ "$form" = ours ]; then
            ratio=-
        else
            ratio=$(paste "$WORK/ours.$core" "$WORK/$form.$core" |
                awk -v ao="$ours_s" -v af="$secs" '{ print (ao / $1) / (af / $3) }' | median)
            ratio=$(awk -v r="$ratio" 'BEGIN { printf "%.3f", r }')
        fi
        mb=$(awk -v k="$kb" 'BEGIN { if (k > 0) printf "%.1f", k / 1024; else print "-" }')
        printf '%-7s %-7s %8s %10s %9s %12s %9s\n' "$core" "$form" "$secs" "$cpu" "$x" "$ratio" "$mb"
    done
done
[ "$HAVE_ADPLAY" = 1 ] || echo "adplay is not installed: its column was skipped (apt-get install adplay)"
[ -n "$GNU_TIME" ] || echo "/usr/bin/time is not installed: CPU from the shell's time, no peak memory (apt-get install time)"
echo "medians of $RUNS rounds; ours/form: ours' x real time over the form's, median of the per-round ratios"
