#!/usr/bin/env bash
# Every emulator core is given the same level, judged as a listener hears it:
# EBU R128 integrated loudness (ffmpeg's ebur128 filter) of every shipped
# song rendered with each core agrees within 1 LU across the four cores, and
# within 0.5 LU over the songs taken together.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v ffmpeg >/dev/null || { echo "ffmpeg not installed: skipped"; exit 77; }
CORES=(nuked woody satoh ken)
mapfile -t SONGS < <(for s in "$SRC"/assets/*.syp; do basename "$s" .syp; done)
[ "${#SONGS[@]}" -ge 5 ] || fail "only ${#SONGS[@]} shipped songs found"

# Integrated loudness in LUFS of the files given, played one after another.
lufs() {
    local args=() f
    for f in "$@"; do args+=(-i "$f"); done
    ffmpeg -nostats -hide_banner "${args[@]}" -filter_complex "concat=n=$#:v=0:a=1,ebur128=peak=true" -f null - 2>&1 |
        awk '$1 == "I:" {v = $2} END {print v}' # the last summary's
}
one_core() {
    local core=$1 song files=()
    for song in "${SONGS[@]}"; do
        "$BIN/lyrovane-render" "$SRC/assets/$song.syp" -o "$WORK/$core-$song.wav" --core "$core" --quiet
        echo "$song $(lufs "$WORK/$core-$song.wav")"
        files+=("$WORK/$core-$song.wav")
    done
    echo "together $(lufs "${files[@]}")"
}
for core in "${CORES[@]}"; do one_core "$core" >"$WORK/$core.lu" & done
wait

# The spread of one row (a song, or all together) across the cores, in LU.
for row in "${SONGS[@]}" together; do
    values=()
    for core in "${CORES[@]}"; do values+=("$(awk -v r="$row" '$1 == r {print $2}' "$WORK/$core.lu")"); done
    limit=1.0
    [ "$row" = together ] && limit=0.5
    # A value that is no number, or silence (-70), counts as none measured.
    spread=$(printf '%s\n' "${values[@]}" | awk 'NF != 1 || $1 !~ /^-?[0-9.]+$/ || $1 < -60 {bad = 1}
        NR == 1 {lo = hi = $1} $1 < lo {lo = $1} $1 > hi {hi = $1}
        END {if (bad || NR == 0) print "none"; else printf "%.1f\n", hi - lo}')
    say="$row: ${CORES[*]} at ${values[*]} LUFS"
    if [ "$spread" = none ]; then
        fail "$row: no loudness measured (${values[*]})"
    elif awk -v s="$spread" -v l="$limit" 'BEGIN {exit !(s <= l + 1e-9)}'; then
        pass "$say (spread $spread LU)"
    else
        fail "$say: spread $spread LU, more than $limit"
    fi
done
finish
