#!/usr/bin/env bash
# setup started without a terminal (as a desktop program would start it)
# shows its screen in a window: real key events through X choose a card and a
# port and save SOUND.CFG.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x
start_x

cd "$WORK"
"$BIN/lyrovane-setup" </dev/null >out.txt 2>err.txt &
APID=$!
W=$(window_of "$APID")
if [ -n "$W" ]; then pass "a window opened"; else fail "no window: $(cat err.txt)"; finish; fi
# Under load (ctest -j on two cores) the first key can arrive before setup
# reads keys at all: give it time to draw its first screen.
sleep 1.0
# 2) Sound Blaster, then 220H (the port menu starts on the current port), then 5) Exit, Save.
for k in Down Return Return 5; do xdotool key "$k"; sleep 0.3; done
ended() { [ ! -d "/proc/$APID" ] || [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" = Z ]; }
for _ in $(seq 50); do
    if ended; then break; fi
    sleep 0.1
done
if ended; then pass "setup ended"; else fail "setup did not end"; fi
rc=0; wait "$APID" 2>/dev/null || rc=$?; APID=
if [ "$rc" = 0 ]; then pass "exit code 0"; else fail "exit code $rc"; fi
bytes=$(od -An -tx1 SOUND.CFG 2>/dev/null | tr -s ' ')
if [ "$bytes" = " 20 02 07 00 01 00 01 00" ]; then
    pass "SOUND.CFG holds 220h, 7, 1, Sound Blaster"
else
    fail "SOUND.CFG: '$bytes'"
fi

wait_end() { for _ in $(seq 50); do ended && return 0; sleep 0.1; done; return 1; }
# Starts setup on a SOUND.CFG of 240h, SB Pro, and sends the keys; W is its window.
start_with() {
    printf '\x40\x02\x05\x00\x01\x00\x02\x00' >SOUND.CFG
    # A background job starts with SIGINT ignored (and keeps it so): give it
    # the default, as a program started from a desktop has.
    python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
        "$BIN/lyrovane-setup" </dev/null >out.txt 2>err.txt &
    APID=$!
    W=$(window_of "$APID")
    [ -n "$W" ] || { fail "no window: $(cat err.txt)"; return 1; }
    sleep 1.0
    local k; for k in "$@"; do xdotool key "$k"; sleep 0.3; done
}
# The window closed (as its close button closes it) from each menu: setup ends
# at once with 0 and saves nothing; in the port menu that is not one Esc that
# brings the card menu back.
for where in card port; do
    if [ $where = card ]; then start_with Down; else start_with 3 Up; fi || continue
    python3 "$SRC/tests/e2e/lib/wm_close.py" "$W"
    if wait_end; then pass "window closed in the $where menu: setup ended"; else fail "closed in the $where menu: setup lives on"; kill "$APID"; fi
    rc=0; wait "$APID" 2>/dev/null || rc=$?; APID=
    if [ "$rc" = 0 ]; then
        pass "closed in the $where menu: status 0"
    else
        fail "closed in the $where menu: status $rc"
    fi
    bytes=$(od -An -tx1 SOUND.CFG 2>/dev/null | tr -s ' ')
    if [ "$bytes" = " 40 02 05 00 01 00 02 00" ]; then
        pass "closed in the $where menu: SOUND.CFG as it was"
    else
        fail "SOUND.CFG: '$bytes'"
    fi
done
# Signals end it too (SDL would turn SIGINT and SIGTERM into a closed window,
# which counted as Esc): 128 + the signal, nothing saved.
for sig in INT TERM HUP; do
    start_with 2 || continue
    kill -$sig "$APID"
    if wait_end; then pass "SIG$sig in the port menu: setup ended"; else fail "SIG$sig: setup lives on"; kill -9 "$APID"; fi
    rc=0; wait "$APID" 2>/dev/null || rc=$?; APID=
    want=$((128 + $(kill -l $sig)))
    if [ "$rc" = $want ]; then pass "SIG$sig: status $want"; else fail "SIG$sig: status $rc"; fi
    bytes=$(od -An -tx1 SOUND.CFG 2>/dev/null | tr -s ' ')
    if [ "$bytes" = " 40 02 05 00 01 00 02 00" ]; then
        pass "SIG$sig: SOUND.CFG as it was"
    else
        fail "SIG$sig: SOUND.CFG '$bytes'"
    fi
done
finish
