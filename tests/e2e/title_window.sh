#!/usr/bin/env bash
# title in a real window under Xvfb with the real player: it starts the title
# song, shows its pictures, takes real key events, stops the player and hands
# over to KELD.EXE with the launch token; its three failures.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"

window_cleanup() { stop_copy; }
start_x

cd "$WORK"
mkdir next
cat > next/KELD.EXE <<'SH'
#!/bin/sh
printf '%s|' "$(basename "$0")" "$@" > "$KELD_LOG"
SH
chmod +x next/KELD.EXE
export KELD_LOG=$WORK/keld.log
# SOUND.CFG with a card, so setup is not asked for.
printf '\040\002\007\0\001\0\001\0' > SOUND.CFG
export LYROVANE_TRACE=$WORK/title.trace

ended() { [ ! -d "/proc/$APID" ] || [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" = Z ]; }
start_title() {
    # A background job starts with SIGINT ignored (and keeps it so): give it
    # the default, as a program started from a terminal or a desktop has.
    PATH="$WORK/next:$PATH" ${TITLE_PREFIX:-} python3 -c \
        'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
        "$BIN/lyrovane-title" </dev/null >out.txt 2>err.txt &
    APID=$!
}
finish_title() { # waits up to $1 s; the exit status in $rc
    wait_until "$1" ended || { fail "title did not end"; kill "$APID"; }
    rc=0; wait "$APID" 2>/dev/null || rc=$?; APID=
}

# --- keys ----------------------------------------------------------------------
python3 "$SONG" title.syp 0:200:60/8,64/8,67/8,72/8,67/8,64/8
start_title
W=$(window_of "$APID")
if [ -n "$W" ]; then pass "a window opened"; else fail "no window: $(cat err.txt)"; finish; fi
if wait_until 5 copy_present; then pass "the title song plays in the background"; else fail "no player"; fi
sleep 1.5 # the opening wipe
# The first picture over the stars: far from black.
if command -v import >/dev/null; then
    import -window "$W" shot.png 2>/dev/null || true
    mean=$(convert shot.png -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null || echo 0)
    if awk -v m="$mean" 'BEGIN {exit !(m > 0.03)}'; then
        pass "the first picture shows ($mean)"
    else
        fail "a dark screen ($mean)"
    fi
fi
xdotool key a
sleep 0.3
xdotool key Right # an extended key: the next picture too
sleep 0.3
xdotool key Escape
finish_title 10
if [ "$rc" = 0 ]; then pass "exit status of the next program"; else fail "exit status $rc: $(cat out.txt err.txt)"; fi
if [ "$(cat keld.log 2>/dev/null)" = "KELD.EXE|LVSUITE01|" ]; then
    pass "KELD.EXE took over with the token"
else
    fail "KELD.EXE: [$(cat keld.log 2>/dev/null)]"
fi
if copy_gone; then pass "the player was stopped and is gone"; else fail "the player plays on"; fi
if grep -q ' on 0 60 200' title.trace; then pass "the title song was heard"; else fail "no title song in the trace"; fi
rm -f keld.log

# --- the song's end ends the program --------------------------------------------------
python3 "$SONG" title.syp 0:200:60/8,64/8
start_title
finish_title 10
if [ "$(cat keld.log 2>/dev/null)" = "KELD.EXE|LVSUITE01|" ]; then
    pass "the song's end hands over"
else
    fail "after the song's end: [$(cat keld.log 2>/dev/null)] $(cat err.txt)"
fi
rm -f keld.log

# --- signals: the player stopped, the window gone, 128 + the signal, no KELD.EXE -------
python3 "$SONG" title.syp 0:200:60/64,64/64,67/64
for sig in INT TERM HUP; do
    start_title
    W=$(timeout 10 xdotool search --sync --pid "$APID" 2>/dev/null | head -1 || true)
    [ -n "$W" ] || fail "SIG$sig: no window"
    wait_until 5 copy_present || fail "SIG$sig: no player"
    sleep 1.5 # into the picture loop
    kill -$sig "$APID"
    finish_title 10
    want=$((128 + $(kill -l $sig)))
    if [ "$rc" = $want ]; then
        pass "SIG$sig: status $want"
    else
        fail "SIG$sig: status $rc: $(cat out.txt err.txt)"
    fi
    if [ ! -e keld.log ]; then
        pass "SIG$sig: KELD.EXE not started"
    else
        fail "SIG$sig: KELD.EXE ran: [$(cat keld.log)]"
    fi
    if copy_gone; then pass "SIG$sig: the player was stopped"; else fail "SIG$sig: the player plays on"; stop_copy; fi
    [ -z "$(xdotool search --pid "$APID" 2>/dev/null || true)" ] || fail "SIG$sig: a window is left"
    rm -f keld.log
done
# A signal while the opening still runs (before the pictures' loop).
start_title
timeout 10 xdotool search --sync --pid "$APID" >/dev/null 2>&1 || true
wait_until 5 copy_present || true
kill -TERM "$APID"
finish_title 10
if [ "$rc" = 143 ] && [ ! -e keld.log ]; then
    pass "SIGTERM early: status 143, no KELD.EXE"
else
    fail "SIGTERM early: status $rc"
fi
if wait_until 6 copy_gone; then
    pass "SIGTERM early: the player was stopped"
else
    fail "SIGTERM early: the player plays on"; stop_copy
fi
rm -f keld.log

# A signal after Esc, while lv_off waits for the player: the copy is held
# (SIGSTOP) so that the wait lasts, then SIGTERM. The suite ends there.
python3 "$SONG" title.syp 0:200:60/64,64/64,67/64
start_title
W=$(window_of "$APID")
wait_until 5 copy_present || fail "late SIGTERM: no player"
sleep 1.5 # into the picture loop
held=$(owner_pid)
kill -STOP "$held"
xdotool key --window "$W" Escape
sleep 0.4
kill -TERM "$APID"
sleep 0.2
kill -CONT "$held"
finish_title 15
if [ "$rc" = 143 ] && [ ! -e keld.log ]; then
    pass "SIGTERM while the player stops: status 143, no KELD.EXE"
else
    fail "SIGTERM while the player stops: status $rc, KELD.EXE [$(cat keld.log 2>/dev/null)]"
fi
if wait_until 6 copy_gone; then pass "late SIGTERM: the player was stopped"; else fail "late SIGTERM: the player plays on"; stop_copy; fi
rm -f keld.log

# --- failures -------------------------------------------------------------------------
python3 "$SONG" title.syp 0:200:60/4
mv next/KELD.EXE next/keld.off
start_title
sleep 1.5
xdotool key Escape
finish_title 10
if [ "$rc" = 1 ] && grep -qx "Error: Not Enough Memory" out.txt; then
    pass "no KELD.EXE: the message, status 1"
else
    fail "no KELD.EXE: $rc [$(cat out.txt)]"
fi
mv next/keld.off next/KELD.EXE
stop_copy

LYROVANE_CARD=none start_title
finish_title 10
printf 'Error: Sound Blaster not installed\n       or Not Enough Memory\n       or TITLE.SYP not found\n' > want.txt
if [ "$rc" = 1 ] && cmp -s out.txt want.txt; then
    pass "no player: the three lines, status 1"
else
    fail "no player: $rc [$(cat out.txt)]"
fi

DISPLAY='' start_title
finish_title 10
if [ "$rc" = 1 ] && grep -qx "Error: VGA not detected" out.txt; then
    pass "no display: the message, status 1"
else
    fail "no display: $rc [$(cat out.txt)]"
fi
copy_gone || fail "a player was started without a display"

# --- a machine up for half a year ----------------------------------------------
# The monotonic clock (in a time namespace of its own) passes 2^64 / 1193182
# microseconds a few seconds in: a tick count made of a 64-bit product of
# microseconds wraps there, and the jump back reads as 20 seconds gone, which
# would show the last picture and hand over. Two keys bring the title to its
# last picture; it stays there until Esc.
if unshare -T --monotonic 1 true 2>/dev/null; then
    python3 "$SONG" title.syp 0:200:60/64,64/64,67/64,72/64,67/64,64/64
    up=$(cut -d' ' -f1 /proc/uptime)
    offset=$(python3 -c "import time; print(int(2**64 / 1193182 / 1e6 - time.monotonic()) - 7)")
    TITLE_PREFIX="unshare -T --monotonic $offset" start_title
    W=$(window_of "$APID")
    wait_until 5 copy_present || fail "long uptime: no player"
    sleep 1.5 # into the picture loop
    xdotool key --window "$W" a
    sleep 0.3
    xdotool key --window "$W" a
    # Past the wrap: the hand-over would have come by now.
    if ! wait_until 9 ended; then
        pass "long uptime (from ${up%.*} s + $offset s): the last picture stays"
    else
        fail "long uptime: the title ended by itself: [$(cat keld.log 2>/dev/null)]"
    fi
    ended || xdotool key --window "$W" Escape
    finish_title 10
    rm -f keld.log
    stop_copy
else
    echo "no time namespaces here (unshare -T needs root): long uptime not tried"
fi
finish
