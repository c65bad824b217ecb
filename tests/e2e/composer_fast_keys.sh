#!/usr/bin/env bash
# Keys typed faster than the screen is drawn, as real key events under Xvfb:
# twenty n five milliseconds apart give twenty notes, and so do twenty sent
# at once (more than the keyboard's 16-key buffer holds), in order.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
# shellcheck source=lib/composer.sh
. "$(dirname "$0")/lib/composer.sh"
needs_x numlockx python3
APP_SIGNAL=KILL
start_x
composer_sandbox

KEY_GAP=0.25
# The elements of a saved score, one word each: the pitch and duration of a
# note, "rest", "bar", ...
elements() {
    python3 - "$1" <<'PY'
import sys
b = open(sys.argv[1], "rb").read()[292:]
out, i = [], 0
while i < len(b) and b[i] != 2:
    if b[i] == 1:
        out.append("rest%d" % b[i + 1]); i += 2
    elif b[i] >= 11:
        j = i
        while b[j] != 1:
            j += 1
        out.append("/".join(str(p) for p in b[i:j]) + ":%d" % b[j + 1]); i = j + 2
    else:
        out.append("code%d" % b[i]); i += 1
print(" ".join(out))
PY
}
save_as() { # NAME
    keys F2
    sleep 0.4
    # shellcheck disable=SC2046,SC2001 # the name's characters are the words
    keys $(sed 's/./& /g' <<<"$1") Return
    wait_until 5 test -s "$1.mus" || true
}

PATH="$WORK/next:$PATH" "$BIN/lyrovane-composer" LVSUITE01 </dev/null >out.txt 2>err.txt &
APID=$!
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
sleep 1

twenty=()
for _ in $(seq 20); do twenty+=(n); done
want=$(printf '60:8 %.0s' $(seq 21))
want=${want% }

# 5 ms apart: about three keys a frame.
xdotool key --delay 5 "${twenty[@]}"
sleep 1
save_as spaced
got=$(elements spaced.lvx)
if [ "$got" = "$want" ]; then
    pass "20 keys 5 ms apart: 20 notes"
else
    fail "20 keys 5 ms apart: $(wc -w <<<"$got") elements, not 21: $got"
fi

# All at once, then keys that change what they enter: each acts in its turn.
keys F10
sleep 0.3
xdotool key --delay 0 "${twenty[@]}" minus n period r n
sleep 1
save_as burst
got=$(elements burst.lvx)
# The last of the twenty is shortened, the next note dotted.
want=$(printf '60:8 %.0s' $(seq 19))
if [ "$got" = "${want}60:4 60:6 rest4 60:4 60:8" ]; then
    pass "25 keys at once: every one taken, in order"
else
    fail "25 keys at once: [$got]"
fi
finish
