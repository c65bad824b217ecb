#!/usr/bin/env bash
# No render ends in a step: after the song, the render plays on until its
# output has been below -60 dBFS for 50 ms (at most 2 s), and a stop while it
# still sounds (--seconds, or the 2 s) fades it over 20 ms. The last 5 ms of
# every render of every shipped song, also with --normalize, are below
# -55 dBFS; the length is the same at 44100 and 49716 Hz.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
cd "$WORK" || exit 1

# "seconds, the peak of the last 5 ms in dBFS" of a mono WAV.
tail_of() {
    python3 - "$1" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1])
n, r = w.getnframes(), w.getframerate()
s = struct.unpack("<%dh" % n, w.readframes(n))
pk = max(abs(x) for x in s[-int(r * 0.005):])
print("%.4f %.1f" % (n / r, 20 * math.log10(pk / 32768) if pk else -120))
PY
}

one() {
    local song=$1 opt=$2 rate
    for rate in 44100 49716; do
        # shellcheck disable=SC2086 # the options are words
        "$R" "$SRC/assets/$song.syp" -o "$song$opt-$rate.wav" --rate $rate $opt --quiet
        echo "$rate $(tail_of "$song$opt-$rate.wav")"
    done >"$song$opt.out" 2>&1
}
cases=()
for song in title demo waltz boogie nocturne; do
    for opt in "" "--normalize" "--seconds 5" "--repeat --seconds 3"; do
        one "$song" "$opt" &
        cases+=("$song$opt")
    done
done
wait
for c in "${cases[@]}"; do
    read -r _ len_a db_a _ len_b db_b <<<"$(tr '\n' ' ' <"$c.out")"
    if python3 -c "import sys; a, da, b, db = map(float, sys.argv[1:]); sys.exit(0 if da < -55 and db < -55 and a == b else 1)" \
        "${len_a:-0}" "${db_a:-0}" "${len_b:-1}" "${db_b:-0}"; then
        pass "$c: $len_a s, last 5 ms at $db_a and $db_b dBFS"
    else
        fail "$c: $(tr '\n' ' ' <"$c.out")"
    fi
done
finish
