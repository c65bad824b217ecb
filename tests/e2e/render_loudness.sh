#!/usr/bin/env bash
# --loudness LUFS: the render at an EBU R128 integrated loudness, its true
# peak at most -1 dBTP, as ffmpeg's ebur128 filter measures them. A target
# the ceiling does not allow gives the loudest render that keeps it, and a
# line that says so.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v ffmpeg >/dev/null || { echo "ffmpeg not installed: skipped"; exit 77; }
R=$BIN/lyrovane-render
cd "$WORK" || exit 1

# The integrated loudness and the true peak: "I TP".
measure() {
    ffmpeg -nostdin -nostats -hide_banner -i "$1" -af ebur128=peak=true -f null - 2>&1 |
        awk '/^ +I:/ {i = $2} /^ +Peak:/ {p = $2} END {print i, p}'
}

# song|target|options|the loudness expected (the target, or "said": what the
# render says the ceiling let it reach)|lines on stderr
while IFS='|' read -r song target opts want lines; do
    # shellcheck disable=SC2086 # the options are words
    "$R" "$SRC/assets/$song.syp" -o "$song.wav" --loudness "$target" $opts --quiet 2>err.txt ||
        fail "$song --loudness $target: exit $?"
    read -r i tp <<<"$(measure "$song.wav")"
    # Held by the ceiling: the loudness the render says it reached, which
    # depends on the song's peaks, not a figure of this test's.
    if [ "$want" = said ]; then
        want=$(sed -n 's/.*it is at \(-\{0,1\}[0-9.]*\) LUFS.*/\1/p' err.txt)
        want=${want:-0}
    fi
    if python3 -c "import sys; i, tp, want = map(float, sys.argv[1:]); sys.exit(0 if abs(i - want) <= 0.5 and tp <= -1.0 else 1)" \
        "${i:-0}" "${tp:-0}" "$want" && [ "$(wc -l <err.txt)" = "$lines" ]; then
        pass "$song --loudness $target $opts: $i LUFS, true peak $tp dBTP $(cat err.txt)"
    else
        fail "$song --loudness $target $opts: $i LUFS (want $want), true peak $tp dBTP, $(cat err.txt)"
    fi
done <<'EOT'
demo|-16||-16|0
nocturne|-23||-23|0
demo|-16|--stereo --rate 44100|-16|0
nocturne|-20|--format flac|-20|0
demo|-8||said|1
EOT
grep -q "loudest that keeps its true peak at -1 dBTP" err.txt || fail "the ceiling's line: $(cat err.txt)"

for args in "--loudness -16 --normalize" "--loudness -16 --gain 3" "--loudness -3" "--loudness x"; do
    rc=0
    # shellcheck disable=SC2086 # the cases are words
    "$R" "$SRC/assets/demo.syp" -o x.wav $args 2>err.txt || rc=$?
    if [ $rc = 2 ]; then pass "$args: $(head -1 err.txt)"; else fail "$args: exit $rc, $(cat err.txt)"; fi
done
rc=0
"$R" "$SRC/assets/demo.syp" --midi x.mid --loudness -16 2>err.txt || rc=$?
if [ $rc = 2 ]; then pass "--loudness without -o: $(head -1 err.txt)"; else fail "--loudness without -o: exit $rc"; fi
finish
