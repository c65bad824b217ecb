#!/usr/bin/env bash
# The playing copy's segment against what other processes of its user do to
# it: a byte of its header or signature written over, its mode opened to
# others, garbage under its name, a writer stopped with the lock in hand. The
# copy stays reachable by its owner throughout, and leaves when its song ends.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

# Chords of 8 ticks (commands are taken between chords), played repeating;
# 4 chords of 4 ticks (< 1 s).
python3 "$SONG" long.syp 0:200:60/8,62/8,64/8,65/8,67/8,69/8,71/8,72/8
python3 "$SONG" short.syp 2:200:48/4,50/4,52/4,53/4

# run_player [args...]: sets OUT, ERR and RC.
run_player() {
    RC=0
    OUT=$("$L" "$@" 2>"$WORK/err") || RC=$?
    ERR=$(cat "$WORK/err")
}
field() { sed -n "s/^$1: *//p" <<<"$OUT"; }
# The bytes only the copy writes: the header but the load counter and body
# length, the signature, the buffer's place in the block.
own_bytes() {
    python3 - "$SEG" <<'PY' 2>/dev/null || true
import sys
b = open(sys.argv[1], "rb").read(64)
print((b[0:24] + b[32:43] + b[44:50]).hex())
PY
}
# flip OFFSET: one byte of the segment turned into its complement.
flip() {
    python3 - "$SEG" "$1" <<'PY' 2>/dev/null || fail "no segment to spoil at $1"
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(int(sys.argv[2]))
    b = f.read(1)[0]
    f.seek(int(sys.argv[2]))
    f.write(bytes([b ^ 0xFF]))
PY
}
mode_of() { stat -c %a "$SEG" 2>/dev/null || true; }

# --- a byte written over ---------------------------------------------------------
# Each field the copy alone writes, spoiled in turn: the copy is still found
# (--status names it), it puts the byte back, and it stays steerable. Before,
# a spoiled signature left a playing copy that nobody could find or stop, and
# a spoiled header had it removed as stale while it played.
"$L" /M /R long || fail "install long"
wait_until 5 copy_present || fail "no copy"
pid=$(owner_pid)
intact=$(own_bytes)
# what | offset
damages=(
    "the signature's first byte|32"
    "the signature's last byte|41"
    "the magic|0"
    "the layout version|4"
    "the owner's pid|8"
    "the buffer size in the header|14"
    "the owner's start time|16"
    "the buffer's place in the block|44"
    "the buffer's size in the block|49"
)
for d in "${damages[@]}"; do
    what=${d%%|*} off=${d#*|}
    flip "$off"
    run_player --status
    if [ "$RC" = 0 ] && [ "$(field PID)" = "$pid" ]; then pass "$what spoiled: --status still reports the copy"; else fail "$what spoiled: --status rc $RC [$OUT] [$ERR]"; fi
    repaired() { [ "$(own_bytes)" = "$intact" ]; }
    if wait_until 5 repaired; then pass "$what: put back by the copy"; else fail "$what: not repaired: $(own_bytes) for $intact"; fi
done
if [ -e "$SEG" ] && pid_alive "$pid"; then pass "the segment was never removed under its copy"; else fail "segment or copy gone"; fi

# Steered at once after a spoiling: a song change, then /Q.
flip 33
run_player short /R
if [ "$RC" = 0 ] && [ "$OUT" = "${OUT%Music Changed}Music Changed" ]; then pass "a signature byte spoiled: the song change is taken"; else fail "song change: rc $RC [$OUT] [$ERR]"; fi
flip 34
run_player /Q
if [ "$RC" = 0 ] && [ "$OUT" = "${OUT%Music Stopped}Music Stopped" ]; then pass "a signature byte spoiled: /Q says Music Stopped"; else fail "/Q: rc $RC [$OUT] [$ERR]"; fi
if wait_until 5 copy_gone; then pass "and the copy stops"; else fail "the copy plays on after /Q"; fi
run_player /M long
if [ "$RC" = 0 ] && wait_until 5 copy_present && [ "$(owner_pid)" != "$pid" ]; then pass "a new install works"; else fail "new install: rc $RC [$ERR]"; fi
stop_copy

# --- garbage under the name ----------------------------------------------------------
# A segment of garbage whose named owner lives (a process that repairs
# nothing) is not this run's to remove: refused, kept. Once that owner is
# gone it is stale, and the next install replaces it.
python3 - "$SEG" >owner.out <<'PY' &
import os, signal, struct, sys
start = int(open("/proc/self/stat").read().rsplit(")", 1)[1].split()[19])
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
header = struct.pack("<IIiIQII", 0x47535659, 3, os.getpid(), 100, start, 0, 0)
os.write(fd, header + b"QZKMUSIC-?" + bytes(64 - 42) + bytes(100 + 1536))
print("ready", flush=True)
signal.pause()
PY
garbage=$!
wait_until 5 grep -q ready owner.out || fail "no garbage segment"
run_player /M long
want="lyrovane: segment $SEG is damaged and its owner (pid $garbage) does not repair it; no copy can be started or steered through it"
if [ "$RC" = 1 ] && [ "$ERR" = "$want" ] && [ -e "$SEG" ]; then pass "garbage with a live owner: refused on stderr, exit 1, kept"; else fail "garbage, owner alive: rc $RC [$ERR]"; fi
kill "$garbage"
wait "$garbage" 2>/dev/null || true
run_player /M long
if [ "$RC" = 0 ] && wait_until 5 copy_present; then pass "its owner gone, the next install replaces it"; else fail "after the owner: rc $RC [$ERR]"; fi
stop_copy

# --- opened to others ----------------------------------------------------------------
# A chmod that opens the segment is undone by the copy itself; the owner's
# /Q works whether it comes before or after that (before, every run of the
# owner refused the segment, "open to other users", while others could
# steer it).
for m in 666 604 640; do
    "$L" /M /R long || fail "install for mode $m"
    wait_until 5 copy_present || fail "no copy for mode $m"
    chmod "$m" "$SEG"
    private() { [ "$(mode_of)" = 600 ]; }
    if wait_until 5 private; then pass "chmod $m: the copy puts back 0600"; else fail "chmod $m: mode $(mode_of)"; fi
    run_player /Q
    if [ "$RC" = 0 ] && [ "$OUT" = "${OUT%Music Stopped}Music Stopped" ] && wait_until 5 copy_gone; then pass "chmod $m: /Q stops the copy"; else fail "chmod $m: /Q rc $RC [$ERR]"; fi
    stop_copy
done
"$L" /M /R long || fail "install for an early /Q"
wait_until 5 copy_present || fail "no copy for an early /Q"
chmod 666 "$SEG"
run_player /Q
if [ "$RC" = 0 ] && [ "$OUT" = "${OUT%Music Stopped}Music Stopped" ] && [ -z "$ERR" ] && wait_until 5 copy_gone; then
    pass "chmod 666, /Q straight after: the copy stops"
else
    fail "early /Q: rc $RC [$OUT] [$ERR]"
fi
stop_copy

# --- a writer stopped with the lock in hand ------------------------------------------
# A real writer (/F) stops itself right after it takes the lock. The short
# song ends meanwhile: the copy leaves without the lock, its segment gone,
# and no copy is found (before, the segment stayed as long as the writer was
# held). Let go, the writer finds no copy and says so as /F does then.
SHIM=$BIN/../lib/libstop_at_lock.so
[ -e "$SHIM" ] || fail "no $SHIM"
"$L" /M short || fail "install short"
# (A sanitizer's runtime would want to come first among the preloaded.)
LD_PRELOAD=$SHIM ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "$L" /F >held.out 2>held.err &
writer=$!
held() { [ "$(awk '{print $3}' "/proc/$writer/stat" 2>/dev/null)" = T ]; }
if wait_until 5 held; then pass "the writer is held with the lock"; else fail "the writer did not stop: $(cat held.out held.err)"; fi
seg_gone() { [ ! -e "$SEG" ]; }
if wait_until 10 seg_gone; then pass "the song ended: the segment is gone while the writer holds the lock"; else fail "the segment stays while the lock is held"; fi
run_player --status
if [ "$RC" = 1 ] && [ "$OUT" = "Not playing" ]; then pass "no copy is found"; else fail "status: rc $RC [$OUT] [$ERR]"; fi
kill -CONT "$writer"
writer_done() { ! pid_alive "$writer"; }
if wait_until 10 writer_done; then
    wrc=0
    wait "$writer" || wrc=$?
    if [ "$wrc" = 1 ] && grep -q "^Error: No Song Playing or TSR is loaded on top of Lyrovane$" held.out; then
        pass "the writer let go finds no copy: the /F error, exit 1"
    else
        fail "the writer let go: rc $wrc [$(cat held.out)] [$(cat held.err)]"
    fi
else
    fail "the writer let go does not end"
    kill -KILL "$writer" 2>/dev/null || true
fi
if [ ! -e "$SEG" ]; then pass "and the segment stays gone"; else fail "a segment is there after the writer"; fi

finish
