#!/usr/bin/env bash
# lyrovane --status as a user meets it: what a playing copy plays, as text and
# as JSON, the position moving on, remote commands and song changes seen,
# "Not playing" without a copy, and a status record that another process
# spoiled refused rather than printed.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

# 8 chords of 100 ticks: 800 ticks, 43.9 s. The second track is longer, so
# the first one's end is the song's.
python3 "$SONG" long.syp 0:200:60/100,62/100,64/100,65/100,67/100,69/100,71/100,72/100 1:200:48/127,50/127,52/127,53/127,55/127,57/127,59/127
# 4 chords of 16 ticks: 64 ticks, 3.5 s.
python3 "$SONG" short.syp 2:200:48/16,50/16,52/16,53/16

# run_status [args...]: sets OUT, ERR and RC.
run_status() {
    RC=0
    OUT=$("$L" "$@" 2>"$WORK/err") || RC=$?
    ERR=$(cat "$WORK/err")
}
field() { sed -n "s/^$1: *//p" <<<"$OUT"; }
# A key of the JSON status, parsed by Python's own reader.
jget() { python3 -c 'import json, sys; v = json.load(sys.stdin)[sys.argv[1]]; print(json.dumps(v) if not isinstance(v, str) else v)' "$1" <<<"$OUT"; }

# --- no copy ------------------------------------------------------------------
run_status --status
if [ "$RC" = 1 ] && [ "$OUT" = "Not playing" ] && [ -z "$ERR" ]; then pass "no copy: Not playing, exit 1"; else fail "no copy: rc $RC [$OUT] [$ERR]"; fi
run_status --status --json
if [ "$RC" = 1 ] && [ "$OUT" = "Not playing" ]; then pass "no copy, --json: Not playing, exit 1"; else fail "no copy --json: rc $RC [$OUT]"; fi
# Only --json goes with it; --status elsewhere is what it always was, a name
# after the first one.
for bad in "--status x" "--status /M" "--status --json --jsn"; do
    # shellcheck disable=SC2086 # split on purpose
    run_status $bad
    if [ "$RC" = 2 ] && [ -z "$OUT" ] && grep -q "takes only --json" <<<"$ERR"; then pass "usage error: $bad"; else fail "$bad: rc $RC [$OUT] [$ERR]"; fi
done
run_status /M long --status
if [ "$RC" = 0 ] && [ -z "$OUT" ] && copy_present; then pass "a later --status is only a second name: long plays"; else fail "/M long --status: rc $RC [$OUT]"; fi
stop_copy

# --- a playing copy -------------------------------------------------------------
LYROVANE_OPL=woody "$L" /M /R /V:200 long || fail "install long"
wait_until 5 copy_present || fail "no copy"
pid=$(owner_pid)
run_status --status
[ "$RC" = 0 ] || fail "status of a playing copy: rc $RC [$ERR]"
want_song=$WORK/long.syp
checks=(
    "Song|$want_song"
    "Volume|200"
    "Repeat|on"
    "Core|woody"
    "Port|220h"
    "Audio|dummy"
    "PID|$pid"
)
for c in "${checks[@]}"; do
    k=${c%%|*} v=${c#*|}
    got=$(field "$k")
    if [ "$got" = "$v" ]; then pass "text status $k: $v"; else fail "text status $k: [$got], wanted [$v] in [$OUT]"; fi
done
if [[ $(field Position) =~ ^[0-9]{2}:[0-9]{2}\ /\ 00:43$ ]]; then pass "position and length: $(field Position)"; else fail "Position: [$(field Position)]"; fi
if grep -q "^Bank: *the built-in one" <<<"$OUT"; then pass "the bank: the built-in one"; else fail "Bank: [$(field Bank)]"; fi

run_status --status --json
if [ "$RC" = 0 ] && python3 -c 'import json, sys; json.load(sys.stdin)' <<<"$OUT"; then pass "--json is one JSON object"; else fail "--json: rc $RC [$OUT]"; fi
jchecks=(
    "song|$want_song"
    "length|00:43"
    "length_ticks|800"
    "volume|200"
    "repeat|true"
    "core|woody"
    "port|220h"
    "audio|dummy"
    "pid|$pid"
)
for c in "${jchecks[@]}"; do
    k=${c%%|*} v=${c#*|}
    got=$(jget "$k")
    if [ "$got" = "$v" ]; then pass "JSON $k: $v"; else fail "JSON $k: [$got], wanted [$v]"; fi
done

# The position moves on with the clock: about 18 ticks a second.
run_status --status --json
p1=$(jget position_ticks)
sleep 1
run_status --status --json
p2=$(jget position_ticks)
if [ "$p2" -gt "$p1" ] && [ $((p2 - p1)) -le 60 ]; then pass "the position advances: $p1 then $p2 ticks"; else fail "position $p1 then $p2"; fi
if [ "$(jget position)" = "$(python3 -c "t=$p2*65536//1193182; print('%02d:%02d' % (t//60, t%60))")" ]; then
    pass "position in mm:ss from its ticks"
else
    fail "position [$(jget position)] for $p2 ticks"
fi

# Commands and song changes are what the status shows next.
"$L" /M /V:90 || fail "/V:90"
volume_is() { run_status --status --json; [ "$(jget volume)" = "$1" ]; }
if wait_until 10 volume_is 90; then pass "the volume taken shows: 90"; else fail "volume after /V:90: [$OUT]"; fi
"$L" /M /F || fail "/F"
repeat_off() { run_status --status --json; [ "$(jget repeat)" = false ]; }
if wait_until 10 repeat_off; then pass "/F shows as repeat off"; else fail "repeat after /F: [$OUT]"; fi
"$L" /M short /R || fail "song change"
changed() { run_status --status --json; [ "$(jget song)" = "$WORK/short.syp" ]; }
if wait_until 5 changed; then
    pass "a song change shows the new song"
    if [ "$(jget length_ticks)" = 64 ] && [ "$(jget repeat)" = true ] && [ "$(jget volume)" = 90 ]; then
        pass "its length (64 ticks), repeat and the kept volume"
    else
        fail "after the change: [$OUT]"
    fi
    # Repeating, the position stays within the lap.
    for _ in 1 2 3 4 5; do
        run_status --status --json
        p=$(jget position_ticks)
        [ "$p" -le 64 ] || fail "position $p past the 64-tick lap"
        sleep 0.9
    done
    pass "the position of a repeating song stays within its lap"
else
    fail "song change not shown: [$OUT]"
fi

# --- a spoiled status record ---------------------------------------------------------
# The copy is held still (SIGSTOP: alive, but rewriting nothing) while its
# record is spoiled in place; each case is put back before the next.
kill -STOP "$pid"
poke() { # OFFSET_FROM_RECORD STRUCT_FORMAT VALUE
    python3 - "$SEG" "$@" <<'PY'
import os, struct, sys
path, off, fmt, val = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
rec = os.path.getsize(path) - 1024
with open(path, "r+b") as f:
    f.seek(rec + off)
    f.write(val.encode() if fmt == "raw" else struct.pack(fmt, int(val, 0)))
PY
}
keep=$WORK/status.keep
python3 -c 'import os, sys; p = sys.argv[1]; f = open(p, "rb"); f.seek(os.path.getsize(p) - 1024); open(sys.argv[2], "wb").write(f.read())' "$SEG" "$keep"
restore() { python3 -c 'import os, sys; p = sys.argv[1]; f = open(p, "r+b"); f.seek(os.path.getsize(p) - 1024); f.write(open(sys.argv[2], "rb").read())' "$SEG" "$keep"; }
# what | offset | format | value | stderr wanted
spoils=(
    "record size 0|0|<I|0|size 0, version 1"
    "record size larger|0|<I|0x7fffffff|not one this program reads"
    "another version|4|<I|9|version 9"
    "left half rewritten (gen odd)|8|<I|0x101|being rewritten"
)
for s in "${spoils[@]}"; do
    IFS='|' read -r what off fmt val want <<<"$s"
    poke "$off" "$fmt" "$val"
    run_status --status
    if [ "$RC" = 1 ] && [ -z "$OUT" ] && grep -q "copy (pid $pid) gives no status: .*$want" <<<"$ERR"; then
        pass "refused: $what"
    else
        fail "$what: rc $RC [$OUT] [$ERR]"
    fi
    restore
done
# Strings without their end: cut at the field's size, the JSON still valid.
poke 512 raw "$(printf 'A%.0s' $(seq 512))"
poke 28 raw "$(printf 'b\033[2J\001%.0s' $(seq 4))core"
run_status --status --json
if [ "$RC" = 0 ] && [ "$(jget song | tr -d A)" = "" ] && [ "$(jget song | wc -c)" = 513 ] && jget core | grep -q '^b'; then
    pass "unterminated strings: cut at 512 bytes, escapes kept inside the JSON"
else
    fail "unterminated strings: rc $RC [$OUT] [$ERR]"
fi
run_status --status
if [ "$RC" = 0 ] && ! grep -q $'\033' <<<"$OUT"; then pass "no control character reaches the terminal"; else fail "text status with control characters: [$OUT]"; fi
restore
# A header spoiled under a copy that is alive (held still, it repairs
# nothing) is not used, and not removed either: it is its owner's.
python3 -c 'import struct, sys; f = open(sys.argv[1], "r+b"); f.seek(12); f.write(struct.pack("<I", 0x7fffffff))' "$SEG"
run_status --status
if [ "$RC" = 1 ] && [ -z "$OUT" ] && [ -e "$SEG" ] && [ "$ERR" = "lyrovane: segment $SEG is damaged and its owner (pid $pid) does not repair it; no copy can be started or steered through it" ]; then
    pass "a header whose buffer passes the segment's end, its owner held: refused, kept"
else
    fail "spoiled header: rc $RC [$OUT] [$ERR]"
fi
# Going on, the copy puts its header back.
kill -CONT "$pid"
reported() { run_status --status && [ "$(field PID)" = "$pid" ]; }
if wait_until 5 reported; then pass "the copy going on repairs its header: reported again"; else fail "not repaired: rc $RC [$OUT] [$ERR]"; fi
# Its segment removed, the copy leaves.
rm -f "$SEG"
gone() { ! pid_alive "$pid"; }
if wait_until 5 gone; then
    pass "the copy whose segment was removed leaves"
else
    fail "copy $pid stays"
    kill -KILL "$pid" 2>/dev/null || true
fi

# --- no audio device ---------------------------------------------------------------
SDL_AUDIODRIVER=no-such-driver "$L" /M long || fail "silent install"
wait_until 5 copy_present || fail "no silent copy"
run_status --status
if [ "$(field Audio)" = silent ]; then pass "no audio device: Audio: silent"; else fail "silent: [$OUT]"; fi
stop_copy
run_status --status
if [ "$RC" = 1 ] && [ "$OUT" = "Not playing" ]; then pass "after /Q: Not playing"; else fail "after /Q: rc $RC [$OUT]"; fi
finish
