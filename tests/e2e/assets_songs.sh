#!/usr/bin/env bash
# The bundled songs as lyrovane-render plays them: each ends by itself within
# its length, and none clips.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v sox >/dev/null || { echo "sox missing"; exit 77; }
R=$BIN/lyrovane-render

songs="title demo waltz boogie nocturne"
for s in $songs; do
    "$R" "$SRC/assets/$s.syp" -o "$WORK/$s.wav" --seconds 130 &
done
wait
for s in $songs; do
    stats=$(sox "$WORK/$s.wav" -n stat 2>&1)
    len=$(awk '/^Length/ {print $3}' <<<"$stats")
    max=$(awk '/^Maximum amplitude/ {print $3}' <<<"$stats")
    min=$(awk '/^Minimum amplitude/ {print $3}' <<<"$stats")
    rms=$(awk '/^RMS +amplitude/ {print $3}' <<<"$stats")
    echo "$s: $len s, peak $max / $min, RMS $rms"
    # Ends by itself: shorter than the cap (the song plus one second of release).
    if awk -v l="$len" 'BEGIN { exit !(l < 129) }'; then pass "$s ends"; else fail "$s runs to the cap"; fi
    # Far from full scale, and audible.
    if awk -v a="$max" -v b="$min" 'BEGIN { exit !(a < 0.9 && b > -0.9) }'; then
        pass "$s does not clip"
    else
        fail "$s peaks at $max / $min"
    fi
    if awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }'; then pass "$s is audible"; else fail "$s RMS $rms"; fi
done
len=$(sox "$WORK/title.wav" -n stat 2>&1 | awk '/^Length/ {print $3}')
if awk -v l="$len" 'BEGIN { exit !(l >= 61 && l <= 121) }'; then
    pass "title lasts 60 to 120 s"
else
    fail "title lasts $len s"
fi
finish
