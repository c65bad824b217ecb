#!/usr/bin/env bash
# The player when its surroundings fail: no audio device, SOUND.CFG replaced
# by a directory (also for the control library), the data directory missing. (A copy killed with SIGKILL and
# a new run after it: player.sh.)
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"
python3 "$SONG" long.syp 0:200:60/8,62/8,64/8,65/8,67/8,69/8,71/8,72/8

last_tick() { tail -n1 "$1" 2>/dev/null | awk '{print $1 + 0}'; }

# --- the audio device missing ---------------------------------------------------
# A driver that cannot open: the copy plays on the silent clock after one
# warning, and its ticks go on.
export LYROVANE_TRACE=$WORK/silent.trace
SDL_AUDIODRIVER=lyrovane-no-such-driver "$L" long /R >out 2>err || true
grep -qx "Playing LONG.SYP" out && pass "no audio device: the song installs" || fail "no audio device: $(cat out)"
[ "$(wc -l <err)" = 1 ] && grep -q "no audio device" err && pass "one warning: $(cat err)" ||
    fail "warnings on stderr: [$(cat err)]"
wait_until 5 test -s silent.trace
t0=$(last_tick silent.trace)
advanced() { [ "$(last_tick silent.trace)" -ge $((t0 + 16)) ]; }
wait_until 5 advanced && pass "the silent clock ticks (tick $t0, then $(last_tick silent.trace))" ||
    fail "the trace stands still at $(last_tick silent.trace)"
stop_copy
copy_present && fail "the silent copy did not stop" || pass "the silent copy stops on /Q"

rm -f silent.trace
SDL_AUDIODRIVER=lyrovane-no-such-driver "$L" long /R /M >out 2>err || true
wait_until 5 copy_present && [ ! -s err ] && [ ! -s out ] && pass "/M: silent start, no warning" ||
    fail "/M without audio: out [$(cat out)] err [$(cat err)]"
stop_copy
unset LYROVANE_TRACE

# A copy of the player beside a fake setup that logs its runs.
install_copy() {
    mkdir -p "$1/bin"
    cp "$L" "$1/bin/lyrovane"
    printf '#!/bin/sh\necho "setup $*" >> "%s/setup.log"\n' "$1" > "$1/bin/setup"
    chmod +x "$1/bin/setup"
}

# --- SOUND.CFG replaced by a directory ---------------------------------------------
# It counts as missing: without BLASTER setup runs (once, with the /S text),
# the directory stays, and the copy plays at the default port 220h.
C=$WORK/cfg
install_copy "$C"
mkdir -p "$C/run/SOUND.CFG"
cp long.syp "$C/run/"
(
    cd "$C/run"
    unset BLASTER
    LYROVANE_TRACE=$C/run/cfg.trace "$C/bin/lyrovane" long /S:Card check >out 2>err || true
    grep -qx "Playing LONG.SYP" out && pass "SOUND.CFG a directory: plays" || fail "SOUND.CFG a directory: $(cat out err)"
    [ "$(cat "$C/setup.log" 2>/dev/null)" = "setup Card check" ] && pass "setup ran once, with the /S text" ||
        fail "setup runs: [$(cat "$C/setup.log" 2>/dev/null)]"
    wait_until 5 grep -q " init 220" cfg.trace && pass "the default port 220h" || fail "init: $(head -2 cfg.trace)"
    [ -d SOUND.CFG ] && pass "the directory is left alone" || fail "SOUND.CFG is no longer a directory"
    L=$C/bin/lyrovane stop_copy
    # /M without /S: setup is not run, the copy plays all the same.
    rm -f "$C/setup.log"
    "$C/bin/lyrovane" long /M >out 2>err || true
    wait_until 5 copy_present && pass "/M: plays without setup" || fail "/M: no copy: $(cat out err)"
    [ ! -e "$C/setup.log" ] && pass "/M: setup not run" || fail "/M ran setup"
    L=$C/bin/lyrovane stop_copy
)

# The player control library reads SOUND.CFG alone: a directory is missing
# to it too, so lv_setup runs setup; the file is still not readable after
# it, which lv_setup reports as 1.
mkdir -p "$C/lib/SOUND.CFG"
cp "$BIN/lv_probe" "$C/bin/"
rm -f "$C/setup.log"
got=$(cd "$C/lib" && "$C/bin/lv_probe" setup "Card check" 0)
[ "$got" = 1 ] && [ "$(cat "$C/setup.log" 2>/dev/null)" = "setup Card check" ] && [ -d "$C/lib/SOUND.CFG" ] &&
    pass "lv_setup: a directory is missing, setup ran, result 1" ||
    fail "lv_setup with a directory: result [$got], setup [$(cat "$C/setup.log" 2>/dev/null)]"

# --- the data directory missing --------------------------------------------------
# A song named without a directory is looked for in the current directory,
# then in share/lyrovane beside bin/. With neither: the message, no copy.
I=$WORK/inst
install_copy "$I"
mkdir -p "$I/empty"
(
    cd "$I/empty"
    out=$("$I/bin/lyrovane" demo; echo "rc=$?")
    grep -qx "DEMO.SYP not found" <<<"$out" && grep -qx "rc=0" <<<"$out" && pass "no data directory: DEMO.SYP not found" ||
        fail "no data directory: [$out]"
    copy_present && fail "a copy installed without its song" || true
    # The same lookup finds the song once the directory is there.
    mkdir -p "$I/share/lyrovane"
    cp "$SRC/assets/demo.syp" "$I/share/lyrovane/"
    "$I/bin/lyrovane" demo /M || true
    wait_until 5 copy_present && pass "the installed demo.syp is found" || fail "installed song not found"
    L=$I/bin/lyrovane stop_copy
)
finish
