#!/usr/bin/env bash
# The detached copy as its caller and its user see it: it keeps none of the
# caller's files or signal settings, an install that gives up on it leaves
# nothing playing, and a segment shrunk under it ends it cleanly. Each run
# goes through lib/reaper.py, which adopts the copy and reports how it ended.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"
REAPER=$SRC/tests/e2e/lib/reaper.py
python3 "$SONG" long.syp 0:200:60/8,62/8,64/8,65/8,67/8,69/8,71/8,72/8
# The owner pid as the segment holds it, for a shell command run later.
OWNER="od -An -t d4 -j 8 -N 4 '$SEG' | tr -d ' '"

has_line() { grep -qxF -- "$2" "$1"; }

# --- a caller's pipes and signal settings ---------------------------------------
# The caller ignores and blocks SIGTERM and hands the player a pipe as fd 3:
# the pipe ends when the player returns, and `kill PID` still ends the copy.
python3 "$REAPER" --block-term --extra-fd --then "sleep 0.3; kill -TERM \$($OWNER)" --reap 5 -- "$L" /R long >r1
if has_line r1 "rc=0" && grep -q "^out: Playing LONG.SYP" r1; then pass "installed"; else fail "install: $(cat r1)"; fi
if has_line r1 "eof fd3 yes"; then
    pass "a pipe the caller gave as fd 3 sees its end"
else
    fail "fd 3 kept open by the copy"
fi
if has_line r1 "eof stdout yes" && has_line r1 "eof stderr yes"; then
    pass "stdout and stderr see their end"
else
    fail "output pipes kept open: $(grep eof r1)"
fi
if has_line r1 "reaped exit=0" && ! grep -q "^left" r1; then
    pass "kill PID ends the copy, cleanly"
else
    fail "the copy after SIGTERM: $(grep -E 'reaped|left' r1)"
fi
if wait_until 3 copy_gone && [ ! -e "$SEG" ]; then
    pass "its segment is gone"
else
    fail "segment left after SIGTERM"
fi

# --- an install that gives up on its copy ---------------------------------------
# An audio device that never opens (the disk driver writing to a FIFO that
# nobody reads): the install gives up after its 10 s and must stop the copy
# it started, which would otherwise play on, unreachable, once the device
# opened.
mkfifo hang.fifo
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/hang.fifo python3 "$REAPER" --reap 5 -- "$L" long >r2
if has_line r2 "out: Unable to Setup Sound Blaster" && has_line r2 "rc=0"; then
    pass "a hung device: Unable to Setup"
else
    fail "hung device: $(cat r2)"
fi
if has_line r2 "reaped signal=9" && ! grep -q "^left" r2; then
    pass "the copy it gave up on is stopped"
else
    fail "the hung copy: $(grep -E 'reaped|left' r2)"
fi
if [ ! -e "$SEG" ]; then pass "and its segment removed"; else fail "segment left by the failed install"; fi

# --- a segment shrunk under the copy ----------------------------------------------
# Another process of the same user truncates the segment while the copy
# plays: the copy ends by itself, not by SIGBUS, and a writer after it is not
# hurt either.
for size in 0 40 100; do
    python3 "$REAPER" --then "sleep 0.3; truncate -s $size '$SEG'; '$L' /M /R; echo writer=\$?" --reap 5 \
        -- "$L" /M /R long >r3
    if has_line r3 "writer=0"; then
        pass "shrunk to $size: a writer after it is fine"
    else
        fail "shrunk to $size: writer: $(cat r3)"
    fi
    if has_line r3 "reaped exit=0" && ! grep -q "^left" r3; then
        pass "shrunk to $size: the copy ends cleanly"
    else
        fail "shrunk to $size: the copy: $(grep -E 'reaped|left' r3)"
    fi
    rm -f "$SEG"
done

finish
