#!/usr/bin/env bash
# The staff as the composer draws it in its window under Xvfb, pixel for
# pixel against reviewed pictures in tests/golden: seconds in chords (heads
# side by side), accidentals of a chord in columns, seven sharps, repeats.
# A changed picture is looked at, never taken blindly:
#   LYROVANE_GOLDEN_OUT=tests/golden tests/e2e/composer_engraving.sh
# writes the pictures this build draws there.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
# shellcheck source=lib/composer.sh
. "$(dirname "$0")/lib/composer.sh"
needs_x numlockx python3 import compare
APP_SIGNAL=KILL
start_x
composer_sandbox
mkdir music

# Scores: the key table (128 little-endian words: +1 sharpens, -1 flattens
# that white key in every octave), the track table, the stream.
python3 - <<'PY'
import struct
def score(name, stream, sharp=(), flat=()):
    keys = [0] * 128
    for q in range(128):
        if q % 12 in sharp:
            keys[q] = 1
        if q % 12 in flat:
            keys[q] = -1
    table = struct.pack("<HHh", 36, 14, 255).ljust(36, b"\0")
    body = b"".join(struct.pack("<h", k) for k in keys) + table + bytes(stream + [2])
    open("music/" + name, "wb").write(body)
def chord(d, *pitches):
    return list(pitches) + [1, d]
# Seconds: C D, E F, B C (stem down), a cluster C D E, A B eighths, a bass
# second, a half-note second high up.
score("seconds.lvx", chord(8, 60, 62) + chord(8, 64, 65) + chord(8, 71, 72) + chord(8, 60, 62, 64)
      + chord(4, 69, 71) + chord(8, 48, 50) + chord(16, 76, 77))
# With F sharp in the key: C# D#, C# F G#, F# A# C#, a natural F a third
# under a sharp, a natural on a stem down, G# A# B (three in a row).
score("accidentals.lvx", chord(8, 61, 63) + chord(8, 61, 65, 68) + chord(8, 63, 66, 70)
      + chord(8, 65, 68) + chord(8, 77) + chord(8, 68, 70, 71), sharp=(5,))
# Seven sharps, and a note of each staff.
score("sharps7.lvx", chord(8, 67) + chord(8, 48), sharp=(0, 2, 4, 5, 7, 9, 11))
# |: C D :| bar, |: E :|
score("repeats.lvx", [6] + chord(8, 60) + chord(8, 62) + [5, 4, 6] + chord(8, 64) + [5])
PY

KEY_GAP=0.25

(cd music && PATH="$WORK/next:$PATH" exec "$BIN/lyrovane-composer" LVSUITE01 </dev/null >"$WORK/out.txt" 2>"$WORK/err.txt") &
APID=$!
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
sleep 1

# The picker lists accidentals, repeats, seconds, sharps7.
downs=0
for name in accidentals repeats seconds sharps7; do
    keys F3
    sleep 0.4
    for ((i = 0; i < downs; i++)); do keys Down; done
    keys Return
    sleep 0.5
    # At the start position nothing blinks. Under load the picture may
    # come a moment later: a few looks, bounded.
    for _ in $(seq 10); do
        import -window "$W" "$name.png" 2>/dev/null || true
        diff=$(compare -metric AE "$name.png" "$SRC/tests/golden/composer_$name.png" null: 2>&1 || true)
        [ "$diff" = 0 ] && break
        sleep 0.3
    done
    if [ -n "${LYROVANE_GOLDEN_OUT:-}" ]; then cp "$name.png" "$LYROVANE_GOLDEN_OUT/composer_$name.png"; fi
    if [ "$diff" = 0 ]; then
        pass "$name: as tests/golden/composer_$name.png"
    else
        fail "$name: $diff pixels differ from tests/golden/composer_$name.png"
    fi
    downs=$((downs + 1))
done
finish
