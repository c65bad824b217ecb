#!/usr/bin/env bash
# composer in a real window under Xvfb, driven by real key events: notes go
# in, F6 plays them through the emulated card, F2 saves the score and the
# compiled track, the exit question hands over to ZORB.EXE with the token.
. "$(dirname "$0")/lib/common.sh"
for t in Xvfb xdotool xset numlockx import convert; do
    command -v $t >/dev/null || { echo "$t not installed: skipped"; exit 77; }
done

N=59
while [ -e /tmp/.X$N-lock ] || [ -e /tmp/.X11-unix/X$N ]; do N=$((N + 100)); done
Xvfb ":$N" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
APID=
trap '[ -n "$APID" ] && kill "$APID" 2>/dev/null; kill "$XPID" 2>/dev/null; rm -rf "$WORK"' EXIT
export DISPLAY=:$N
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xset r off
numlockx off
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 LYROVANE_SCALE=2
export BLASTER="A220 I7 D1 T1" SDL_AUDIODRIVER=dummy
unset LYROVANE_CARD LYROVANE_OPL

cd "$WORK"
mkdir next
cat > next/ZORB.EXE <<'SH'
#!/bin/sh
printf '%s|' "$(basename "$0")" "$@" > "$ZORB_LOG"
SH
chmod +x next/ZORB.EXE
export ZORB_LOG=$WORK/zorb.log LYROVANE_TRACE=$WORK/composer.trace

alive() { [ -d /proc/$APID ] && [ "$(awk '{print $3}' /proc/$APID/stat 2>/dev/null)" != Z ]; }
keys() { local k; for k in "$@"; do xdotool key "$k"; sleep 0.15; done; }
px() { convert shot.png -crop 1x1+"$1"+"$2" txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }

out=$("$BIN/composer" 2>&1; echo "rc=$?")
[ "$out" = $'This is not a stand alone program.\nrc=1' ] && pass "no token: the message, status 1" || fail "no token: [$out]"

PATH="$WORK/next:$PATH" "$BIN/composer" LVSUITE01 </dev/null >out.txt 2>err.txt &
APID=$!
W=$(timeout 10 xdotool search --sync --pid "$APID" 2>/dev/null | head -1 || true)
[ -n "$W" ] && pass "a window opened" || { fail "no window: $(cat err.txt)"; finish; }
xdotool windowfocus --sync "$W" 2>/dev/null || true
sleep 1

# The staff screen: white, staff lines black (row 42 of 200 is row 50 of 240; x2).
import -window "$W" shot.png 2>/dev/null || true
[ "$(px 400 300)" = "#FFFFFF" ] && pass "white screen" || fail "background $(px 400 300)"
[ "$(px 400 $(( 42 * 12 / 5 + 1 )))" = "#000000" ] && pass "a staff line" || fail "staff line $(px 400 $(( 42 * 12 / 5 + 1 )))"

# Two notes, the second an octave up, then play.
keys n n Home F6
wait_until() { local n=$(($1 * 10)); shift; while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.1; n=$((n - 1)); done; return 1; }
wait_until 5 grep -q ' on 14 72 255' composer.trace && pass "F6 plays the new notes on channel 14" ||
    fail "no notes played: $(tail -3 composer.trace 2>/dev/null)"
grep -q ' on 14 60 255' composer.trace || fail "the first note was not played"
keys F7
sleep 0.5
n=$(grep -c ' on ' composer.trace)
sleep 1
[ "$(grep -c ' on ' composer.trace)" = "$n" ] && pass "F7 stops" || fail "still playing after F7"

# F2: the name dialog, then both files.
keys F2
sleep 0.5
keys t u n e Return
wait_until 5 test -s tune.lvx && pass "F2 saved tune.lvx" || fail "no tune.lvx: $(ls)"
[ -s tune.mus ] && pass "and tune.mus" || fail "no tune.mus"
"$BIN/lyrovane-render" tune.mus -o tune.wav --seconds 5 >/dev/null 2>&1 && pass "the compiled track renders" ||
    fail "tune.mus does not render"

# Leave: the question, Y, and ZORB.EXE with the token.
keys Escape
sleep 0.5
keys y
for _ in $(seq 50); do alive || break; sleep 0.1; done
alive && fail "composer did not end" || pass "Esc, Y ends the editor"
[ "$(cat zorb.log 2>/dev/null)" = "ZORB.EXE|LVSUITE01|" ] && pass "ZORB.EXE took over with the token" ||
    fail "ZORB.EXE: [$(cat zorb.log 2>/dev/null)] $(cat err.txt)"
APID=
finish
