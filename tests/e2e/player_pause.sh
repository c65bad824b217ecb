#!/usr/bin/env bash
# lyrovane --pause, --resume and --toggle against a real copy: the song holds
# its place and sounds nothing (its notes released, no note started, as the
# driver's trace shows), the block's commands are taken meanwhile, the status
# says so; and the fields of --status --json that programs read.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

# 8 chords of 4 ticks: a note every 0.2 s, 32 ticks a lap.
python3 "$SONG" quick.syp 0:200:60/4,62/4,64/4,65/4,67/4,69/4,71/4,72/4
# 8 chords of 100 ticks: 43.9 s, for the seconds.
python3 "$SONG" long.syp 0:200:60/100,62/100,64/100,65/100,67/100,69/100,71/100,72/100

run() { # sets OUT, ERR, RC
    RC=0
    OUT=$("$L" "$@" 2>"$WORK/err") || RC=$?
    ERR=$(cat "$WORK/err")
}
jget() { python3 -c 'import json, sys; v = json.load(sys.stdin)[sys.argv[1]]; print(json.dumps(v) if not isinstance(v, str) else v)' "$1" <<<"$OUT"; }
status_json() { run --status --json; [ "$RC" = 0 ]; }
ons() { grep -c ' on ' "$WORK/pause.trace" || true; }

# --- no copy, and usage ----------------------------------------------------------
for opt in --pause --resume --toggle; do
    run "$opt"
    if [ "$RC" = 1 ] && [ "$OUT" = "Not playing" ] && [ -z "$ERR" ]; then pass "$opt without a copy: Not playing, exit 1"; else fail "$opt, no copy: rc $RC [$OUT] [$ERR]"; fi
    run "$opt" /M
    if [ "$RC" = 2 ] && [ -z "$OUT" ] && grep -q -- "$opt takes no argument" <<<"$ERR"; then pass "$opt with an argument: usage, exit 2"; else fail "$opt /M: rc $RC [$OUT] [$ERR]"; fi
done
# Elsewhere than first it is a name, as --status is.
run /M quick --pause
if [ "$RC" = 0 ] && copy_present; then pass "a later --pause is only a second name: quick plays"; else fail "/M quick --pause: rc $RC [$OUT]"; fi
stop_copy

# --- pausing a playing copy ---------------------------------------------------------
export LYROVANE_TRACE=$WORK/pause.trace
"$L" /M /R quick || fail "install quick"
wait_until 5 copy_present || fail "no copy"
wait_until 5 grep -q ' on ' pause.trace || fail "no notes before the pause"
status_json
if [ "$(jget state)" = playing ]; then pass "state: playing"; else fail "state before the pause: [$OUT]"; fi

run --pause
if [ "$RC" = 0 ] && [ "$OUT" = "Music Paused" ]; then pass "--pause: Music Paused"; else fail "--pause: rc $RC [$OUT] [$ERR]"; fi
status_json
p1=$(jget position_ticks)
if [ "$(jget state)" = paused ]; then pass "JSON state: paused"; else fail "state after --pause: [$OUT]"; fi
run --status
if grep -qx "State:    Paused" <<<"$OUT"; then pass "text status: State: Paused"; else fail "text status paused: [$OUT]"; fi
n1=$(ons)
sleep 1
status_json
p2=$(jget position_ticks)
n2=$(ons)
if [ "$p1" = "$p2" ]; then pass "the position holds while paused ($p1 ticks)"; else fail "position moved while paused: $p1 then $p2"; fi
if [ "$n1" = "$n2" ]; then pass "no note starts while paused"; else fail "notes while paused: $n1 then $n2"; fi
# Every note that sounded when it paused is released: the last event of
# each channel with a note-on is a note-off (or an all-notes-off).
if awk '$2=="on"{on[$3]=1} $2=="off"{on[$3]=0} $2=="alloff"{delete on} END{for (c in on) if (on[c]) bad=1; exit bad}' pause.trace; then
    pass "its notes are released"
else
    fail "notes left sounding at the pause: $(tail -5 pause.trace)"
fi

# Commands are taken while paused, and it stays paused.
"$L" /M /V:90 || fail "/V:90"
vol90() { status_json && [ "$(jget volume)" = 90 ]; }
if wait_until 5 vol90 && [ "$(jget state)" = paused ] && [ "$(jget position_ticks)" = "$p1" ]; then
    pass "/V taken while paused, still paused at $p1"
else
    fail "/V while paused: [$OUT]"
fi
"$L" /M /F || fail "/F"
fin() { status_json && [ "$(jget repeat)" = false ]; }
if wait_until 5 fin && [ "$(jget state)" = paused ]; then pass "/F taken while paused"; else fail "/F while paused: [$OUT]"; fi
"$L" /M /R || fail "/R"
rep() { status_json && [ "$(jget repeat)" = true ]; }
if wait_until 5 rep; then pass "/R taken while paused"; else fail "/R while paused: [$OUT]"; fi
run --pause
if [ "$RC" = 0 ] && [ "$OUT" = "Music Paused" ]; then pass "--pause again: still paused"; else fail "second --pause: rc $RC [$OUT]"; fi

run --resume
if [ "$RC" = 0 ] && [ "$OUT" = "Music Resumed" ]; then pass "--resume: Music Resumed"; else fail "--resume: rc $RC [$OUT] [$ERR]"; fi
moving() { status_json && [ "$(jget state)" = playing ] && [ "$(jget position_ticks)" != "$p1" ]; }
if wait_until 5 moving; then pass "resumed: playing, the position moves on"; else fail "after --resume: [$OUT]"; fi
more_notes() { [ "$(ons)" -gt "$n2" ]; }
first_vel=$(grep ' on ' pause.trace | head -1 | awk '{print $5}')
if wait_until 5 more_notes && [ "$(grep ' on ' pause.trace | tail -1 | awk '{print $5}')" != "$first_vel" ]; then
    pass "notes again, at the volume set while paused"
else
    fail "no notes after --resume, or at the old velocity $first_vel: $(grep ' on ' pause.trace | tail -1)"
fi

# --toggle both ways.
run --toggle
t1=$OUT
status_json
s1=$(jget state)
run --toggle
t2=$OUT
status_json
s2=$(jget state)
if [ "$t1/$s1/$t2/$s2" = "Music Paused/paused/Music Resumed/playing" ]; then pass "--toggle pauses, then resumes"; else fail "--toggle: $t1/$s1/$t2/$s2"; fi

# /Q ends a paused copy.
run --pause
pid=$(owner_pid)
"$L" /M /Q || fail "/Q"
gone() { ! pid_alive "$pid" && ! copy_present; }
if wait_until 5 gone; then pass "/Q stops a paused copy"; else fail "paused copy stays after /Q"; fi
# A song change ends the pause: it asks for music.
"$L" /M /R quick || fail "install quick again"
wait_until 5 copy_present || fail "no copy"
run --pause
"$L" /M long || fail "song change"
long_plays() { status_json && [ "$(jget length_ticks)" = 800 ] && [ "$(jget state)" = playing ]; }
if wait_until 5 long_plays; then pass "a song change while paused plays the new song"; else fail "song change while paused: [$OUT]"; fi
stop_copy
unset LYROVANE_TRACE

# --- the JSON fields for programs ------------------------------------------------------
mkdir real
cp long.syp real/
ln -s real linked
echo "3 builtin:5" > my.bank
(cd linked && LYROVANE_BANK=../my.bank "$L" /M long) || fail "install through a link"
wait_until 5 copy_present || fail "no copy"
status_json
real_song=$(realpath real/long.syp)
if [ "$(jget song)" = "$real_song" ]; then pass "song: canonical ($real_song)"; else fail "song: [$(jget song)], wanted $real_song"; fi
if [ "$(jget bank)" = "$(realpath my.bank)" ]; then pass "bank: the file's canonical path"; else fail "bank: [$(jget bank)]"; fi
if python3 - "$OUT" <<'PY'; then pass "position_seconds and length_seconds: numbers, from the ticks"; else fail "seconds: [$OUT]"; fi
import json, sys
j = json.loads(sys.argv[1])
tick = 65536 / 1193182
ok = all(isinstance(j[k], (int, float)) and not isinstance(j[k], bool) for k in ("position_seconds", "length_seconds"))
ok = ok and abs(j["length_seconds"] - 800 * tick) < 0.001 and abs(j["position_seconds"] - j["position_ticks"] * tick) < 0.001
# Every field of before is still there.
ok = ok and all(k in j for k in ("song", "position", "length", "position_ticks", "length_ticks", "volume", "repeat", "core", "port", "audio", "pid"))
sys.exit(0 if ok else 1)
PY
"$L" /M /F || fail "/F"
finishing() { status_json && [ "$(jget state)" = finishing ]; }
if wait_until 10 finishing; then pass "state: finishing after /F"; else fail "state after /F: [$OUT]"; fi
stop_copy
"$L" /M long || fail "install long"
wait_until 5 copy_present || fail "no copy"
status_json
if [ "$(jget bank)" = null ] && [ "$(jget length_seconds)" != null ]; then pass "bank: null for the built-in bank"; else fail "built-in bank: [$OUT]"; fi
stop_copy
finish
