#!/usr/bin/env bash
# The playing copy's main thread sleeps until there is work: over two seconds
# of play, and of a pause, it is woken only a few times (its status record and
# the repair of its segment), not at every tick. Counted by the kernel's
# voluntary context switches of that thread, so the machine's speed does not
# matter. A command and a pause are still taken at once, and the end of the
# song still ends the copy.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

# 64 chords of 10 ticks (commands are taken at a chord's end): 35 s, longer
# than the script.
chords=$(printf '6%d/10,' 0 2 4 5 7 9 1 3 0 2 4 5 7 9 1 3 0 2 4 5 7 9 1 3 0 2 4 5 7 9 1 3 0 2 4 5 7 9 1 3 0 2 4 5 7 9 1 3 0 2 4 5 7 9 1 3 0 2 4 5 7 9 1 3)
python3 "$SONG" long.syp "0:200:${chords%,}"
# Two chords of 10 ticks: over in about a quarter of a second.
python3 "$SONG" short.syp 0:200:60/10,64/10

# Voluntary context switches of the copy's main thread (its tid is its pid).
wakes() { awk '/^voluntary_ctxt_switches:/ {print $2}' "/proc/$1/task/$1/status"; }

"$L" /M long || fail "install long"
wait_until 5 copy_present || fail "no copy"
pid=$(owner_pid)
# Let it settle past its start (the bus, the first status records).
sleep 0.5
# Fifty wake-ups a second is a copy that polls; five is the goal. The bound
# is generous so a loaded machine cannot trip it.
bound=30
for phase in playing paused; do
    if [ "$phase" = paused ]; then
        "$L" --pause >/dev/null || fail "--pause"
        sleep 0.3
    fi
    w0=$(wakes "$pid")
    sleep 2
    w1=$(wakes "$pid")
    n=$((w1 - w0))
    if [ "$n" -lt "$bound" ]; then pass "$phase: the main thread woke $n times in 2 s"; else fail "$phase: the main thread woke $n times in 2 s (bound $bound)"; fi
done

# Still steered at once: the pause taken back, a volume taken, both seen in the status.
OUT=$("$L" --resume) || fail "--resume"
if [ "$OUT" = "Music Resumed" ]; then pass "--resume: Music Resumed"; else fail "--resume: [$OUT]"; fi
"$L" /M /V:77 || fail "/V:77"
vol_is() { "$L" --status --json | grep -q '"volume": *77'; }
if wait_until 5 vol_is; then pass "the volume shows in the status"; else fail "status after /V:77: $("$L" --status --json)"; fi
"$L" /M /Q >/dev/null || fail "/Q"
if wait_until 5 copy_gone; then pass "/Q ends the sleeping copy"; else fail "copy still there after /Q"; fi

# A song that ends by itself: the copy goes without a command.
"$L" /M short || fail "install short"
if wait_until 5 copy_gone; then pass "the end of the song ends the copy"; else fail "copy still there after its song"; fi
finish
