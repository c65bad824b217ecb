#!/usr/bin/env bash
# The player when its surroundings fail: no audio device, SOUND.CFG replaced
# by a directory (also for the control library), the data directory missing. (A copy killed with SIGKILL and
# a new run after it: player.sh.)
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"
python3 "$SONG" long.syp 0:200:60/8,62/8,64/8,65/8,67/8,69/8,71/8,72/8

last_tick() { tail -n1 "$1" 2>/dev/null | awk '{print $1 + 0}'; }

# --- the audio device missing ---------------------------------------------------
# A driver that cannot open: the copy plays on the silent clock after one
# warning, and its ticks go on.
export LYROVANE_TRACE=$WORK/silent.trace
SDL_AUDIODRIVER=lyrovane-no-such-driver "$L" long /R >out 2>err || true
if grep -qx "Playing LONG.SYP" out; then
    pass "no audio device: the song installs"
else
    fail "no audio device: $(cat out)"
fi
# Under the player's name: the installing half is no command of the user's.
if [ "$(wc -l <err)" = 1 ] && grep -q "^lyrovane: no audio device" err; then
    pass "one warning: $(cat err)"
else
    fail "warnings on stderr: [$(cat err)]"
fi
wait_until 5 test -s silent.trace
t0=$(last_tick silent.trace)
advanced() { [ "$(last_tick silent.trace)" -ge $((t0 + 16)) ]; }
if wait_until 5 advanced; then
    pass "the silent clock ticks (tick $t0, then $(last_tick silent.trace))"
else
    fail "the trace stands still at $(last_tick silent.trace)"
fi
stop_copy
if copy_present; then fail "the silent copy did not stop"; else pass "the silent copy stops on /Q"; fi

rm -f silent.trace
SDL_AUDIODRIVER=lyrovane-no-such-driver "$L" long /R /M >out 2>err || true
if wait_until 5 copy_present && [ ! -s err ] && [ ! -s out ]; then
    pass "/M: silent start, no warning"
else
    fail "/M without audio: out [$(cat out)] err [$(cat err)]"
fi
stop_copy
unset LYROVANE_TRACE

# A copy of the player beside a fake setup that logs its runs.
install_copy() {
    mkdir -p "$1/bin"
    cp "$L" "$1/bin/lyrovane"
    printf '#!/bin/sh\necho "setup $*" >> "%s/setup.log"\n' "$1" > "$1/bin/lyrovane-setup"
    chmod +x "$1/bin/lyrovane-setup"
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
    if grep -qx "Playing LONG.SYP" out; then
        pass "SOUND.CFG a directory: plays"
    else
        fail "SOUND.CFG a directory: $(cat out err)"
    fi
    if [ "$(cat "$C/setup.log" 2>/dev/null)" = "setup Card check" ]; then
        pass "setup ran once, with the /S text"
    else
        fail "setup runs: [$(cat "$C/setup.log" 2>/dev/null)]"
    fi
    if wait_until 5 grep -q " init 220" cfg.trace; then
        pass "the default port 220h"
    else
        fail "init: $(head -2 cfg.trace)"
    fi
    if [ -d SOUND.CFG ]; then pass "the directory is left alone"; else fail "SOUND.CFG is no longer a directory"; fi
    L=$C/bin/lyrovane stop_copy
    # /M without /S: setup is not run, the copy plays all the same.
    rm -f "$C/setup.log"
    "$C/bin/lyrovane" long /M >out 2>err || true
    if wait_until 5 copy_present; then pass "/M: plays without setup"; else fail "/M: no copy: $(cat out err)"; fi
    if [ ! -e "$C/setup.log" ]; then pass "/M: setup not run"; else fail "/M ran setup"; fi
    L=$C/bin/lyrovane stop_copy
)

# The player control library reads SOUND.CFG alone: a directory is missing
# to it too, so lv_setup runs setup; the file is still not readable after
# it, which lv_setup reports as 1.
mkdir -p "$C/lib/SOUND.CFG"
cp "$BIN/lv_probe" "$C/bin/"
rm -f "$C/setup.log"
got=$(cd "$C/lib" && "$C/bin/lv_probe" setup "Card check" 0)
if [ "$got" = 1 ] && [ "$(cat "$C/setup.log" 2>/dev/null)" = "setup Card check" ] && [ -d "$C/lib/SOUND.CFG" ]; then
    pass "lv_setup: a directory is missing, setup ran, result 1"
else
    fail "lv_setup with a directory: result [$got], setup [$(cat "$C/setup.log" 2>/dev/null)]"
fi

# --- the data directory missing --------------------------------------------------
# A song named without a directory is looked for in the current directory,
# then in share/lyrovane beside bin/. With neither: the message, no copy.
I=$WORK/inst
install_copy "$I"
mkdir -p "$I/empty"
(
    cd "$I/empty"
    out=$("$I/bin/lyrovane" demo; echo "rc=$?")
    if grep -qx "DEMO.SYP not found" <<<"$out" && grep -qx "rc=0" <<<"$out"; then
        pass "no data directory: DEMO.SYP not found"
    else
        fail "no data directory: [$out]"
    fi
    if copy_present; then fail "a copy installed without its song"; fi
    # The same lookup finds the song once the directory is there.
    mkdir -p "$I/share/lyrovane"
    cp "$SRC/assets/demo.syp" "$I/share/lyrovane/"
    "$I/bin/lyrovane" demo /M || true
    if wait_until 5 copy_present; then pass "the installed demo.syp is found"; else fail "installed song not found"; fi
    L=$I/bin/lyrovane stop_copy
)
finish
