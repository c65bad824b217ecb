#!/usr/bin/env bash
# setup started without a terminal (as a desktop program would start it)
# shows its screen in a window: real key events through X choose a card and a
# port and save SOUND.CFG.
. "$(dirname "$0")/lib/common.sh"
for t in Xvfb xdotool; do command -v $t >/dev/null || { echo "$t not installed: skipped"; exit 77; }; done

XPID=
APID=
cleanup() { [ -n "$APID" ] && kill "$APID" 2>/dev/null; [ -n "$XPID" ] && kill "$XPID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
start_xvfb || { fail "no X server"; finish; }

cd "$WORK"
"$BIN/setup" </dev/null >out.txt 2>err.txt &
APID=$!
W=$(timeout 10 xdotool search --sync --pid "$APID" 2>/dev/null | head -1 || true)
[ -n "$W" ] && pass "a window opened" || { fail "no window: $(cat err.txt)"; finish; }
xdotool windowfocus --sync "$W" 2>/dev/null || true
# Under load (ctest -j on two cores) the first key can arrive before setup
# reads keys at all: give it time to draw its first screen.
sleep 1.0
# 2) Sound Blaster, then 220H (the port menu starts on the current port), then 5) Exit, Save.
for k in Down Return Return 5; do xdotool key "$k"; sleep 0.3; done
for _ in $(seq 50); do [ -d /proc/$APID ] && [ "$(awk '{print $3}' /proc/$APID/stat 2>/dev/null)" != Z ] || break; sleep 0.1; done
if [ -d /proc/$APID ] && [ "$(awk '{print $3}' /proc/$APID/stat 2>/dev/null)" != Z ]; then fail "setup did not end"; else pass "setup ended"; fi
rc=0; wait "$APID" 2>/dev/null || rc=$?; APID=
[ "$rc" = 0 ] && pass "exit code 0" || fail "exit code $rc"
bytes=$(od -An -tx1 SOUND.CFG 2>/dev/null | tr -s ' ')
[ "$bytes" = " 20 02 07 00 01 00 01 00" ] && pass "SOUND.CFG holds 220h, 7, 1, Sound Blaster" || fail "SOUND.CFG: '$bytes'"
finish
