#!/usr/bin/env bash
# The player as a user meets it: messages, exit codes, the copy that plays on
# after the command returns, its remote control and its going away.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

HELP=$(cat <<'TXT'
The Lyrovane, Ver 1.0
Copyright (c) 2026 the Lyrovane developers, MIT License

SYNTAX: LYROVANE [FILENAME.SYP] [SWITCHES]
SWITCHES: /?           Help
          /R           Repeat
          /Q           Quit
          /F           Finish and quit
          /V:(0-255)   Volume
          /M           Message suppress
          /B:(0-60000) Music buffer size
          /A           Must use if called from WITHIN a Application
          /S:TEXT      Text for setup program

TXT
)

# expect "what" EXPECTED_RC EXPECTED_OUTPUT_AFTER_HELP args... (output taken byte for byte)
expect() {
    local what=$1 rc_want=$2 out_want=$3; shift 3
    local out rc
    out=$("$L" "$@"; printf '.%d' $?)
    rc=${out##*.}
    out=${out%.*}
    if [ "$rc" != "$rc_want" ]; then fail "$what: exit code $rc, wanted $rc_want"; return; fi
    if [ "$out" != "$out_want" ]; then fail "$what: output [$out], wanted [$out_want]"; return; fi
    pass "$what"
}
H="$HELP"$'\n\n'

python3 "$SONG" long.syp 0:200:60/8,62/8,64/8,65/8,67/8,69/8,71/8,72/8
python3 "$SONG" short.syp 0:200:48/2,50/2
python3 "$SONG" bad.syp --magic LVX 0:200:60/4
python3 "$SONG" full.syp --body-size 60000 0:200:60/4
python3 "$SONG" over.syp --body-size 60001 0:200:60/4
printf 'LV' > tiny.syp

# --- no copy playing ---------------------------------------------------------
expect "no arguments: help, FILENAME not given" 0 "${H}FILENAME not given"$'\n'
expect "/M silences everything" 0 "" /M
expect "/? shows the help even with /M" 0 "$H" /? /M nosuch
expect "/F with no copy is an error" 1 "${H}Error: No Song Playing or TSR is loaded on top of Lyrovane"$'\n' /F
expect "/Q with no copy ends at once" 0 "$H" /Q long
expect "missing file, name rule" 0 "${H}NOSUCH.SYP not found"$'\n' nosuch.mus
expect "dot in a directory name is cut" 0 "${H}.SYP not found"$'\n' ./long
expect "wrong magic" 0 "${H}File NOT valid *.SYP file"$'\n' bad
expect "body of 60001 bytes: no buffer, no line end" 0 "${H}Memory allocation error" over
expect "shorter than the header: no buffer" 0 "${H}Memory allocation error" tiny
LYROVANE_CARD=none expect "no FM chip" 0 "${H}Unable to Setup Sound Blaster"$'\n' long
if copy_present; then fail "a failed install left a copy"; else pass "nothing resident after the failures"; fi
if [ -e "$SEG" ]; then fail "a failed install left the segment"; fi

# --- installing ----------------------------------------------------------------
expect "a body of 60000 bytes loads" 0 "${H}Playing FULL.SYP"$'\n' full
if copy_present; then pass "the copy plays on after the command returned"; else fail "no copy after Playing"; fi
stop_copy

# Switch letters and the name do not depend on case; the file is found
# whatever its case on disk.
mv long.syp Long.Syp
expect "/m /r song: silent install with repeat" 0 "" /m /r long
copy_present || fail "/m /r long installed nothing"
expect "/B without a song change is refused" 0 "${H}Invalid time to use switch"$'\n' /B:100
expect "/S likewise" 0 "${H}Invalid time to use switch"$'\n' /S:hello
expect "nothing to do" 0 "${H}No valid parameters given"$'\n' /A
expect "missing file leaves the song" 0 "${H}NOSUCH.SYP not found"$'\n' nosuch
expect "bad magic leaves the song" 0 "${H}File NOT valid *.SYP file"$'\n' bad
expect "too large for the buffer" 0 "${H}Error: File Larger than Working Buffer Size"$'\n' full
expect "/R /V:100 sends only the repeat" 0 "${H}Repeat Flag Set"$'\n' /R /V:100
expect "/Q stops the copy" 0 "${H}Music Stopped"$'\n' /Q
if wait_until 5 copy_gone; then pass "the stopped copy is gone"; else fail "the stopped copy stays"; fi
if [ -e "$SEG" ]; then fail "the segment stays after the copy left"; fi
mv Long.Syp long.syp

# /F /M SONG with no copy installs the song like a plain run.
expect "/F /M SONG installs" 0 "" /F /M short
if copy_present; then pass "/F /M installed"; else fail "/F /M installed nothing"; fi
# short.syp lasts 4 ticks: the copy leaves by itself soon after.
if wait_until 5 copy_gone; then
    pass "a copy whose song ended goes away by itself"
else
    fail "the ended copy stays"
fi
expect "after it left, /R finds no copy" 0 "${H}FILENAME not given"$'\n' /R

# --- what the trace shows --------------------------------------------------------
export LYROVANE_TRACE=$WORK/vol.trace
expect "/V:300 installs" 0 "" /M /V:300 /R long
wait_until 5 grep -q ' on ' vol.trace || fail "no notes in the trace"
if grep ' on ' vol.trace | awk '$5 != 200 {bad=1} END {exit bad}'; then
    pass "/V:300 plays as 255"
else
    fail "/V:300 changed velocities"
fi
expect "volume change" 0 "${H}Volume Changed"$'\n' /V:100
if wait_until 3 sh -c "grep ' on ' vol.trace | tail -1 | grep -q ' 45\$'"; then
    pass "/V:100 plays at table volume - 155"
else
    fail "volume change not heard: $(grep ' on ' vol.trace | tail -1)"
fi
# A V releases what sounds at the chord boundary where it is taken.
awk '$2=="alloff"||$2=="off"' vol.trace | grep -q . || fail "no release in the trace"
stop_copy

export LYROVANE_TRACE=$WORK/change.trace
expect "install with repeat, buffer of 200" 0 "" /M /R /B:200 long
python3 "$SONG" exact.syp --body-size 200 0:180:72/2,74/2
python3 "$SONG" plus1.syp --body-size 201 0:180:72/2,74/2
expect "one byte over the buffer" 0 "${H}Error: File Larger than Working Buffer Size"$'\n' plus1
expect "a body of exactly the buffer size" 0 "${H}Music Changed"$'\n' exact /V:100
# The new song (4 ticks) keeps the repeat of the old and plays at 100.
if wait_until 5 sh -c "[ \$(awk '\$2==\"on\" && \$4==72' change.trace | wc -l) -ge 3 ]"; then
    pass "the new song repeats: the repeat setting was kept"
else
    fail "the new song did not repeat"
fi
if ons_since_last_start change.trace | awk '$4 != 72 && $4 != 74 {bad=1} $5 != 25 {bad=1} END {exit bad}'; then
    pass "the new song plays alone at volume 100"
else
    fail "wrong notes after the change: $(ons_since_last_start change.trace | head -3)"
fi
if copy_present; then pass "the copy survived the changes"; else fail "the copy is gone"; fi
stop_copy

export LYROVANE_TRACE=$WORK/repeat.trace
# Two seconds long, so that the /R after the install finds it playing
# even on a loaded machine.
python3 "$SONG" once.syp 0:200:60/12,62/12,64/12
expect "install without repeat" 0 "" /M once
expect "repeat from the command line" 0 "${H}Repeat Flag Set"$'\n' /R
if wait_until 8 sh -c "[ \$(awk '\$2==\"on\" && \$4==60' repeat.trace | wc -l) -ge 2 ]"; then
    pass "/R keeps the song playing past its end"
else
    fail "/R did not take: $(cat repeat.trace)"
fi
copy_present || fail "the repeating copy left"
stop_copy

# The bundled songs only grow softer as the volume goes down (their table
# volumes stay within the driver's seven bits).
export LYROVANE_TRACE=$WORK/softer.trace
cp "$SRC/assets/demo.syp" demo.syp
for v in 255 200 140; do
    : > softer.trace
    expect "demo at /V:$v" 0 "" /M "/V:$v" demo
    wait_until 5 grep -q ' on 5 ' softer.trace || fail "no flute at /V:$v"
    got=$(awk '$2=="on" && $3==5 {print $5; exit}' softer.trace)
    if [ "$got" = "$((127 - (255 - v)))" ]; then
        pass "the flute at /V:$v plays at $got"
    else
        fail "flute at /V:$v: $got"
    fi
    stop_copy
done

# --- a writer that died while loading ---------------------------------------------
# What a writer killed in the middle of a song change leaves: the load
# counter odd, X in the block, half a body in the buffer. The next song
# change repairs it and is taken (before: "Music Changed", never played).
export LYROVANE_TRACE=$WORK/dead.trace
expect "install, repeating" 0 "" /M /R long
python3 - "$SEG" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    f.seek(24)
    gen = struct.unpack("<I", f.read(4))[0]
    f.seek(24)
    f.write(struct.pack("<I", gen | 1))
    f.seek(32 + 11)
    f.write(b"X")
    f.seek(64)
    f.write(b"\xee" * 6)
PY
expect "a song change after a dead writer" 0 "${H}Music Changed"$'\n' short
if wait_until 5 grep -Eq ' on [0-9]+ 48 ' dead.trace; then
    pass "the song change after a dead writer is taken"
else
    fail "wedged: $(tail -3 dead.trace)"
fi
stop_copy

# --- a writer that cannot get the lock ---------------------------------------------
# Another writer holds the lock throughout: this one waits its 2 s, says so on
# stderr and sends nothing (before, it sent /R without the lock). The song,
# not repeating, then ends and the copy leaves.
unset LYROVANE_TRACE
expect "install without repeat" 0 "" /M long
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1]); fcntl.flock(f, fcntl.LOCK_EX); print("held", flush=True); time.sleep(20)' "$SEG" >held &
holder=$!
wait_until 3 grep -q held held || fail "no lock holder"
out=$("$L" /R 2>err; printf '.%d' $?)
if [ "${out##*.}" = 1 ] && [ "${out%.*}" = "$H" ]; then
    pass "/R without the lock: exit 1, no stdout message"
else
    fail "/R without the lock: [$out]"
fi
if [ "$(cat err)" = "lyrovane: the playing copy is busy: another program held its lock for 2 s; nothing was changed" ]; then
    pass "and says why on stderr"
else
    fail "stderr: [$(cat err)]"
fi
kill "$holder"
wait "$holder" 2>/dev/null || true
if wait_until 8 copy_gone; then
    pass "the repeat was not sent: the song ended, the copy left"
else
    fail "the copy repeats"
fi

# --- a segment name taken by another user -------------------------------------------
# Without a private runtime directory the segment lives in /dev/shm, where
# another user can create it first: every run says so, naming it, and ends
# with 1; with XDG_RUNTIME_DIR the player goes on unhindered.
SHM=/dev/shm/lyrovane-$(id -u)-$LYROVANE_INSTANCE
trap 'rm -f "$SHM"; stop_copy; rm -rf "$WORK"' EXIT
squat() { # how, expected reason
    rm -f "$SHM"
    install -m 600 /dev/null "$SHM"
    case $1 in
    user) chown 65534 "$SHM" ;;
    mode) chmod 666 "$SHM" ;;
    esac
}
cases=("mode|is open to other users (mode 0666)")
[ "$(id -u)" = 0 ] && cases+=("user|belongs to another user (uid 65534, $(getent passwd 65534 | cut -d: -f1)), who can keep it for good (LYROVANE_INSTANCE=NAME picks another name)")
for c in "${cases[@]}"; do
    how=${c%%|*} reason=${c#*|}
    squat "$how"
    want="lyrovane: segment $SHM $reason; no copy can be started or steered through it"
    for args in "long" "/Q" "/M long"; do
        # shellcheck disable=SC2086
        out=$(env -u XDG_RUNTIME_DIR "$L" $args 2>err; printf '.%d' $?)
        if [ "${out##*.}" = 1 ] && [ "$(cat err)" = "$want" ]; then
            pass "$how, $args: named on stderr, exit 1"
        else
            fail "$how, $args: rc ${out##*.}, stderr [$(cat err)]"
        fi
    done
    if [ -e "$SHM" ]; then pass "$how: the other's file is left alone"; else fail "$how: the file was removed"; fi
    expect "$how: a private runtime directory is not affected" 0 "" /M long
    if copy_present; then pass "$how: plays from \$XDG_RUNTIME_DIR"; else fail "$how: no copy"; fi
    stop_copy
done
rm -f "$SHM"

# --- a copy killed outright -------------------------------------------------------
unset LYROVANE_TRACE
expect "install" 0 "" /M /R long
old=$(owner_pid)
kill -KILL "$old"
wait_until 3 sh -c "! kill -0 $old 2>/dev/null || grep -q '^[^)]*) [ZX]' /proc/$old/stat" || true
expect "a killed copy is not found" 0 "${H}FILENAME not given"$'\n' /R
expect "a new run installs afresh" 0 "${H}Playing LONG.SYP"$'\n' long
if [ "$(owner_pid)" != "$old" ] && copy_present; then pass "fresh copy after SIGKILL"; else fail "no fresh copy"; fi
stop_copy

finish
