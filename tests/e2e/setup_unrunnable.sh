#!/usr/bin/env bash
# When setup cannot show its screen (no terminal, no display, or only SDL's
# dummy driver that nobody sees) the programs that run it say so; and a
# SOUND.CFG whose port no card can have is not probed at all.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"
unset BLASTER
cd "$WORK"
python3 "$SONG" demo.syp 0:100:60/8,64/8
nohelp() { grep -c '^SYNTAX: LYROVANE' "$1" || true; }
# No terminal (standard input is not one) and no window.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" </dev/null; }

# --- the player runs setup, which cannot run -------------------------------------------
for how in nodisplay dummy; do
    D=$WORK/player-$how
    mkdir -p "$D"
    cp demo.syp "$D/"
    if [ $how = dummy ]; then drv=SDL_VIDEODRIVER=dummy; else drv=; fi
    rc=0
    (cd "$D" && headless $drv LYROVANE_CARD=none timeout 20 "$L" demo >out 2>err) || rc=$?
    [ "$rc" = 0 ] || fail "player, $how: status $rc"
    if [ "$(nohelp "$D/out")" = 1 ]; then
        pass "player, $how: the help once"
    else
        fail "player, $how: the help $(nohelp "$D/out") times"
    fi
    if grep -q '^lyrovane-setup: no terminal and no window' "$D/err" && grep -qx 'lyrovane: setup could not run' "$D/err"; then
        pass "player, $how: setup's reason and the player's report"
    else
        fail "player, $how: stderr [$(cat "$D/err")]"
    fi
    grep -qx 'Unable to Setup Sound Blaster' "$D/out" || fail "player, $how: [$(cat "$D/out")]"
    if [ ! -e "$D/SOUND.CFG" ]; then
        pass "player, $how: no SOUND.CFG made"
    else
        fail "player, $how: SOUND.CFG made"
    fi
    copy_gone || { fail "player, $how: a copy plays"; stop_copy; }
done

# --- lv_setup: setup forced, but it cannot run -----------------------------------------
D=$WORK/lv
mkdir -p "$D"
printf '\040\002\007\0\001\0\001\0' >"$D/SOUND.CFG"
got=$(cd "$D" && headless "$BIN/lv_probe" setup x 1 2>err) || true
if [ "$got" = 1 ]; then pass "lv_setup forced, setup cannot run: 1"; else fail "lv_setup forced: [$got]"; fi
got=$(cd "$D" && headless "$BIN/lv_probe" setup x 0 2>>err) || true
if [ "$got" = 0 ]; then pass "lv_setup, SOUND.CFG present: 0 (setup not run)"; else fail "lv_setup: [$got]"; fi
rm "$D/SOUND.CFG"
got=$(cd "$D" && headless SDL_VIDEODRIVER=dummy "$BIN/lv_probe" setup x 0 2>>err) || true
if [ "$got" = 1 ] && [ ! -e "$D/SOUND.CFG" ]; then
    pass "lv_setup, no SOUND.CFG, dummy video: 1, nothing made"
else
    fail "lv_setup, dummy: [$got]"
fi

# --- a port no card can have: nothing is probed, the player says so --------------------
export LYROVANE_TRACE=$WORK/port.trace
for word in '\0\0' '\377\377' '\064\022' '\045\002' '\160\002'; do
    D=$WORK/port
    rm -rf "$D"; mkdir -p "$D"
    cp demo.syp "$D/"
    printf '%b\007\0\001\0\001\0' "$word" >"$D/SOUND.CFG"
    port=$(od -An -tx2 -N2 "$D/SOUND.CFG" | tr -d ' ')
    rc=0
    (cd "$D" && timeout 20 "$L" demo >out 2>err) || rc=$?
    if grep -qx 'Unable to Setup Sound Blaster' "$D/out" && [ "$rc" = 0 ]; then
        pass "SOUND.CFG port $port: Unable to Setup Sound Blaster"
    else
        fail "port $port: status $rc [$(cat "$D/out")]"
    fi
    copy_gone || { fail "port $port: a copy plays"; stop_copy; }
    [ ! -s "$LYROVANE_TRACE" ] || fail "port $port: the driver ran: $(head -1 "$LYROVANE_TRACE")"
done
# The same SOUND.CFG, port 220h: the player plays (the card sits there).
printf '\040\002\007\0\001\0\001\0' >"$D/SOUND.CFG"
(cd "$D" && timeout 20 "$L" demo /M) || true
if wait_until 5 copy_present; then pass "SOUND.CFG port 220: the player plays"; else fail "port 220: no copy"; fi
stop_copy

# The composer with such a port runs as without an FM chip: silently.
printf '\377\377\007\0\001\0\001\0' >"$D/SOUND.CFG"
rm -f "$LYROVANE_TRACE"
# (It asks before it ends, so it is ended by force after 3 s.)
rc=0
(cd "$D" && XDG_STATE_HOME="$D/state" SDL_VIDEODRIVER=dummy timeout -s KILL 3 "$BIN/lyrovane-composer" LVSUITE01 >out 2>err) || rc=$?
if [ "$rc" = 137 ]; then
    pass "composer, port FFFFh: runs"
else
    fail "composer, port FFFFh: status $rc [$(cat "$D/err")]"
fi
if [ ! -s "$LYROVANE_TRACE" ]; then
    pass "composer, port FFFFh: no driver started"
else
    fail "composer: $(head -1 "$LYROVANE_TRACE")"
fi
finish
