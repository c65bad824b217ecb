#!/usr/bin/env bash
# The mouse on the composer's staff under Xvfb, with real clicks: a click
# moves the cursor to a note (Del then removes it), with I a click enters a
# note at the step clicked, a drag and a Shift+click select (Shift+Del cuts),
# the wheel scrolls.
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
# C D E F G, quarters.
python3 - <<'PY'
import struct
table = struct.pack("<HHh", 36, 14, 255).ljust(36, b"\0")
s = []
for p in (60, 62, 64, 65, 67):
    s += [p, 1, 8]
open("five.lvx", "wb").write(bytes(256) + table + bytes(s + [2]))
PY

KEY_GAP=0.25
pitches() { python3 -c 'import sys; b = open(sys.argv[1], "rb").read()[292:]; print(" ".join(str(b[i]) for i in range(0, len(b) - 1, 3)))' "$1"; }
save_as() { keys F2; sleep 0.4; keys "$@" Return; wait_until 5 test -s "$1.lvx" || true; }
# Screen pixels (320x200) to the window's (3x, 200 rows shown as 720).
at() { xdotool mousemove --window "$W" $(($1 * 3 + 1)) $(($2 * 18 / 5 + 1)); sleep 0.15; }
click() { at "$1" "$2"; xdotool click 1; sleep 0.25; }

PATH="$WORK/next:$PATH" "$BIN/lyrovane-composer" LVSUITE01 </dev/null >out.txt 2>err.txt &
APID=$!
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
sleep 1
keys F3 Return
sleep 0.5

# Elements at x 105, 135, ... on the start page; a head's centre is its
# step's row (E4 66, G5 39).
click 168 66
keys Delete
save_as a
if [ "$(pitches a.lvx)" = "60 62 65 67" ]; then pass "a click on E moves the cursor there"; else fail "click: $(pitches a.lvx)"; fi

keys i
click 258 39
keys i
save_as b
if [ "$(pitches b.lvx)" = "60 62 65 67 79" ]; then
    pass "with I, a click on the G5 step enters a G5 after the last note"
else
    fail "note entry: $(pitches b.lvx)"
fi

# A drag from C to D selects both (F11: the start page again).
keys F11
at 108 60
xdotool mousedown 1
sleep 0.25
at 138 57
xdotool mouseup 1
sleep 0.25
keys shift+Delete
save_as c
if [ "$(pitches c.lvx)" = "65 67 79" ]; then pass "a drag selects"; else fail "drag: $(pitches c.lvx)"; fi

# A click on F, a Shift+click on G.
keys F11
click 108 50
xdotool keydown shift
sleep 0.2
click 138 47
xdotool keyup shift
sleep 0.2
keys shift+Delete
save_as d
if [ "$(pitches d.lvx)" = "79" ]; then pass "Shift+click selects"; else fail "Shift+click: $(pitches d.lvx)"; fi

# The wheel turned towards the user scrolls the clefs away: x 15 is then
# the first note, which a click takes and Del removes.
keys F11
at 160 60
xdotool click 5
sleep 0.3
click 18 39
keys Delete
save_as e
if [ -z "$(pitches e.lvx)" ]; then pass "the wheel scrolls"; else fail "wheel: $(pitches e.lvx)"; fi
finish
