#!/usr/bin/env bash
# gfx-demo in a real window under Xvfb: real key events through X arrive as
# the PC codes the editor's key table lists, with their shift flags, and the
# window shows the picture.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x numlockx import convert
start_x

cd "$WORK"
LYROVANE_SCALE=2 "$BIN/gfx-demo" </dev/null >keys.txt 2>err.txt &
APID=$!
W=$(window_of "$APID")
if [ -n "$W" ]; then pass "a window opened"; else fail "no window: $(cat err.txt)"; finish; fi
sleep 0.5

# Keys, one every 150 ms: 79 is the raw keycode of keypad 7.
for k in shift+ctrl+Right ctrl+Prior shift+F12 shift+79 less bar ctrl+Insert; do
    xdotool key "$k"
    sleep 0.15
done
sleep 0.3
# The mouse reports screen pixels: window (400, 240) at scale 2 is (200, 100).
xdotool mousemove --window "$W" 400 240
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
sleep 0.2

# The picture: 640x480 at scale 2; the panels' frame is colour 8, grey
# (31, 31, 31) of 63, and the palette's last entry is white.
import -window "$W" shot.png 2>/dev/null || true
px() { convert shot.png -crop 1x1+"$1"+"$2" txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }
size=$(identify -format '%wx%h' shot.png 2>/dev/null || true)
if [ "$size" = 640x480 ]; then pass "window 640x480 at scale 2"; else fail "window size '$size'"; fi
if [ "$(px 1 1)" = "#7D7D7D" ]; then pass "panel frame grey"; else fail "frame pixel $(px 1 1)"; fi
# Entry 255 is the last cell of the palette grid: x 112+15*6.., y 4+15*3.. in screen pixels.
if [ "$(px $(( (112 + 15 * 6 + 3) * 2 )) $(( (4 + 15 * 3 + 1) * 12 / 5 )))" = "#FFFFFF" ]; then
    pass "palette white"
else
    fail "palette pixel $(px $(( (112 + 15 * 6 + 3) * 2 )) $(( (4 + 15 * 3 + 1) * 12 / 5 )))"
fi

xdotool key Escape
ended() { [ ! -d "/proc/$APID" ] || [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" = Z ]; }
for _ in $(seq 50); do
    if ended; then break; fi
    sleep 0.1
done
if ended; then pass "Esc ends it"; else fail "gfx-demo did not end on Esc"; fi
rc=0; wait "$APID" 2>/dev/null || rc=$?; APID=
if [ "$rc" = 0 ]; then pass "exit code 0"; else fail "exit code $rc"; fi

# Each key as "key [ext ]N flags F"; Shift is flag bit 0 or 1, Ctrl bit 2.
check() { # what, expected line start, flags that must be set
    local line flags
    line=$(grep -m1 "^key $2 flags" keys.txt || true)
    if [ -z "$line" ]; then fail "$1: no '$2' in: $(tr '\n' ';' < keys.txt)"; return; fi
    flags=$((16#${line##* }))
    if [ $((flags & $3)) = 0 ] && [ "$3" != 0 ]; then fail "$1: flags $flags"; else pass "$1: $line"; fi
}
check "Shift+Ctrl+Right" "ext 116" 3
check "Ctrl+PgUp" "ext 132" 4
check "Shift+F12" "ext 136" 3
check "keypad 7 with Num Lock off and Shift" "55" 3
check "<" "60" 0
check "|" "124" 0
check "Ctrl+Ins" "ext 146" 4
check "Esc" "27" 0
if grep -q '^mouse 200 100 buttons 0$' keys.txt; then
    pass "mouse at screen pixel 200, 100"
else
    fail "mouse: $(grep '^mouse' keys.txt | tr '\n' ';')"
fi
if grep -q '^mouse 200 100 buttons 1$' keys.txt; then
    pass "left button is button 1"
else
    fail "mouse button: $(grep '^mouse' keys.txt | tr '\n' ';')"
fi
n=$(grep -c '^key' keys.txt || true)
if [ "$n" = 8 ]; then pass "eight keys, no more"; else fail "$n keys: $(tr '\n' ';' < keys.txt)"; fi
finish
