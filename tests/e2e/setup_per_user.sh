#!/usr/bin/env bash
# The per-user SOUND.CFG ($XDG_CONFIG_HOME/lyrovane): the player, lv_setup and
# the composer take it from a directory without one; one in the current
# directory still wins; setup run by the launcher saves there and writes
# nothing into the directory it was started in.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"
command -v tmux >/dev/null || { echo "skip: no tmux"; exit 77; }
SOCK=lvperuser$$
XPID=
CPID=
# The composer, and a setup it may have started, ended by their pids.
end_composer() {
    [ -n "$CPID" ] || return 0
    local child
    for child in $(pgrep -P "$CPID" 2>/dev/null || true); do kill -KILL "$child" 2>/dev/null || true; done
    kill "$CPID" 2>/dev/null || true
    for _ in $(seq 50); do [ -d "/proc/$CPID" ] || break; sleep 0.1; done
    kill -KILL "$CPID" 2>/dev/null || true
    wait "$CPID" 2>/dev/null || true
    CPID=
}
cleanup() {
    tmux -L "$SOCK" kill-server 2>/dev/null || true
    end_composer
    if [ -n "$XPID" ]; then kill "$XPID" 2>/dev/null || true; fi
    stop_copy
    rm -rf "$WORK"
}
trap cleanup EXIT
unset BLASTER LYROVANE_SETUP_PER_USER
# The card sits at 230h unless a case says otherwise.
export XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state LYROVANE_CARD=230 LANG=C.UTF-8
USER_CFG=$XDG_CONFIG_HOME/lyrovane/SOUND.CFG
cfg() { od -An -tx1 "$1" 2>/dev/null | tr -s ' ' | sed 's/^ //; s/ $//'; }
cd "$WORK"
python3 "$SONG" long.syp 0:200:60/8,62/8,64/8,65/8,67/8,69/8,71/8,72/8
mkdir -p empty here "$XDG_CONFIG_HOME/lyrovane"
cp long.syp empty/
cp long.syp here/
# Sound Blaster at 230h per user; 240h in the directory "here".
printf '\060\002\007\0\001\0\001\0' >"$USER_CFG"
printf '\100\002\007\0\001\0\001\0' >here/SOUND.CFG

# --- the player: the port its chip is set up at -------------------------------------
for case in "empty 230" "here 240"; do
    read -r dir port <<<"$case"
    (
        cd "$dir"
        # /M: setup is never run, so a file not found cannot be covered up.
        LYROVANE_CARD=$port LYROVANE_TRACE=$WORK/$dir.trace "$L" long /M >out 2>err || true
    )
    if wait_until 5 grep -qs " init " "$dir.trace" && grep -q " init $port" "$dir.trace"; then
        pass "player in $dir: init at ${port}h"
    else
        fail "player in $dir: $(grep ' init ' "$dir.trace" 2>/dev/null | head -1) $(cat "$dir/err")"
    fi
    stop_copy
done
[ ! -e empty/SOUND.CFG ] || fail "the player made SOUND.CFG in an empty directory"

# --- lv_setup: 0 (a card configured) without running setup -------------------------
# A setup that ran would need a terminal; none is here, so it would fail (1).
got=$(cd empty && "$BIN/lv_probe" setup x 0 </dev/null 2>/dev/null) || true
if [ "$got" = 0 ]; then pass "lv_setup in empty: the per-user card"; else fail "lv_setup in empty: [$got]"; fi
printf '\0\0\0\0\0\0\0\0' >here/SOUND.CFG
got=$(cd here && "$BIN/lv_probe" setup x 0 </dev/null 2>/dev/null) || true
if [ "$got" = 2 ]; then pass "lv_setup in here: its own no-card file wins"; else fail "lv_setup in here: [$got]"; fi
printf '\100\002\007\0\001\0\001\0' >here/SOUND.CFG

# --- setup started by the launcher, in a terminal ------------------------------------
# The launcher runs setup for want of SOUND.CFG before it looks for the song;
# the song's directory does not exist, so it ends once setup is done.
rm -f "$USER_CFG"
mkdir -p launch
tmux -L "$SOCK" -f /dev/null new-session -d -s s -x 80 -y 25 \
    "cd '$WORK/launch' && env -u DISPLAY -u WAYLAND_DISPLAY '$BIN/lyrovane-suite' '$WORK/none/x.syp' 2>'$WORK/launch.err'; echo \$? >'$WORK/launch.rc'"
screen() { tmux -L "$SOCK" capture-pane -p -t s 2>/dev/null || true; }
wait_for() { for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done; return 1; }
# shellcheck source=lib/tmux.sh
. "$(dirname "$0")/lib/tmux.sh"
if wait_for "SELECT SOUND CARD"; then pass "the launcher runs setup"; else fail "no setup: $(screen) $(cat launch.err 2>/dev/null)"; fi
if [ "$(cfg "$USER_CFG")" = "00 00 00 00 00 00 00 00" ]; then
    pass "the missing per-user file made empty at start"
else
    fail "per-user file at start: [$(cfg "$USER_CFG")]"
fi
# Sound Blaster 2.0 at 230h, then Exit, Save.
keys 4
wait_for "SELECT SOUND BLASTER PORT" || fail "no port menu"
keys 3
wait_for "230H" || fail "no 230H in the settings box"
keys 5
for _ in $(seq 150); do [ -s launch.rc ] && break; sleep 0.1; done
[ -s launch.rc ] || fail "the launcher did not end"
if [ "$(cfg "$USER_CFG")" = "30 02 07 00 01 00 03 00" ]; then
    pass "setup saved the per-user file"
else
    fail "per-user file after the save: [$(cfg "$USER_CFG")]"
fi
if [ -z "$(ls -A launch)" ]; then pass "nothing written where the launcher started"; else fail "launch holds: $(ls -A launch)"; fi
tmux -L "$SOCK" kill-server 2>/dev/null || true

# Setup started by hand still saves in the current directory.
mkdir -p byhand
tmux -L "$SOCK" -f /dev/null new-session -d -s s -x 80 -y 25 \
    "cd '$WORK/byhand' && '$BIN/lyrovane-setup' 2>/dev/null; echo \$? >'$WORK/byhand.rc'"
wait_for "SELECT SOUND CARD" || fail "setup by hand: no card menu"
keys 2
wait_for "SELECT SOUND BLASTER PORT" || fail "setup by hand: no port menu"
keys 3 5
for _ in $(seq 150); do [ -s byhand.rc ] && break; sleep 0.1; done
if [ "$(cfg byhand/SOUND.CFG)" = "30 02 07 00 01 00 01 00" ] && [ "$(cfg "$USER_CFG")" = "30 02 07 00 01 00 03 00" ]; then
    pass "setup by hand: the current directory's file, the per-user one untouched"
else
    fail "setup by hand: here [$(cfg byhand/SOUND.CFG)], per user [$(cfg "$USER_CFG")]"
fi
tmux -L "$SOCK" kill-server 2>/dev/null || true

# --- the composer, in a window --------------------------------------------------------
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "skip: the composer needs Xvfb and xdotool"
    finish
    exit 77
fi
start_xvfb || { fail "no X server"; finish; }
export SDL_RENDER_DRIVER=software
for case in "empty 230" "here 240"; do
    read -r dir port <<<"$case"
    (cd "$dir" && exec env LYROVANE_CARD="$port" LYROVANE_TRACE="$WORK/c$dir.trace" "$BIN/lyrovane-composer" LVSUITE01 </dev/null >out 2>err) &
    CPID=$!
    if wait_until 10 grep -qs " init " "c$dir.trace" && grep -q " init $port" "c$dir.trace"; then
        pass "composer in $dir: init at ${port}h"
    else
        fail "composer in $dir: $(grep ' init ' "c$dir.trace" 2>/dev/null | head -1) $(cat "$dir/err")"
    fi
    end_composer
done
[ ! -e empty/SOUND.CFG ] || fail "the composer made SOUND.CFG in an empty directory"
finish
