#!/usr/bin/env bash
# setup as a user meets it in a terminal: the screens, the keys, SOUND.CFG.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || { echo "skip: no tmux"; exit 77; }
SETUP=$BIN/setup
SOCK=lvsetup$$
trap 'tmux -L "$SOCK" kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT
unset BLASTER LC_ALL LC_CTYPE
# The frame characters come through tmux only in a UTF-8 locale.
export LANG=C.UTF-8

# Starts setup in a fresh directory $1 on a tmux pane of $2 x $3; the rest are
# environment settings. The exit code lands in $1/rc.
start() {
    local dir=$1 cols=$2 rows=$3; shift 3
    mkdir -p "$dir"
    tmux -L "$SOCK" -f /dev/null new-session -d -s s -x "$cols" -y "$rows" \
        "cd '$dir' && env LANG=C.UTF-8 $* '$SETUP' 2>'$dir/err'; echo \$? >'$dir/rc'"
}
screen() { tmux -L "$SOCK" capture-pane -p -t s 2>/dev/null || true; }
# Waits up to 5 s for text on the screen.
wait_for() {
    local i
    for i in $(seq 50); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
# Waits up to 5 s for the program to end.
wait_end() {
    local i
    for i in $(seq 50); do
        [ -s "$1/rc" ] && return 0
        sleep 0.1
    done
    return 1
}
keys() { local k; for k in "$@"; do tmux -L "$SOCK" send-keys -t s "$k"; sleep 0.15; done; }
cfg() { od -An -tx1 "$1/SOUND.CFG" | tr -s ' ' | sed 's/^ //; s/ $//'; }

# A card chosen and saved: Sound Blaster Pro at 230h, where the card sits.
D=$WORK/save
start "$D" 80 25 LYROVANE_CARD=230
if wait_for "SELECT SOUND CARD"; then pass "card menu shown"; else fail "no card menu"; screen; fi
s=$(screen)
for ch in ╔ ═ ╗ ║ ╚ ╝; do
    grep -qF "$ch" <<<"$s" || fail "frame character $ch missing"
done
grep -qF "Lyrovane Setup Utility" <<<"$s" && pass "title" || fail "no title"
[ "$(cfg "$D")" = "00 00 00 00 00 00 00 00" ] && pass "missing SOUND.CFG created empty at start" || fail "SOUND.CFG at start: $(cfg "$D")"
keys Down Down Enter
wait_for "SELECT SOUND BLASTER PORT" && pass "port menu shown" || fail "no port menu"
keys Down Enter
wait_for "SOUND BLASTER PRO" && wait_for "230H" && pass "settings box shows the choice" || fail "settings box"
screen | grep -qF "NOT DETECTED" && fail "detection failed at the card's port"
keys 5
wait_end "$D" && [ "$(cat "$D/rc")" = 0 ] && pass "exit code 0" || fail "did not end with 0"
[ "$(cfg "$D")" = "30 02 07 00 01 00 02 00" ] && pass "saved 230h, IRQ 7, DMA 1, type 2" || fail "saved $(cfg "$D")"
tmux -L "$SOCK" kill-server 2>/dev/null || true

# Detection fails at a port without the card; Exit, No Save keeps the file.
D=$WORK/fail
start "$D" 80 25 LYROVANE_CARD=220
wait_for "SELECT SOUND CARD" || fail "no card menu"
keys 2
wait_for "SELECT SOUND BLASTER PORT" || fail "no port menu"
keys 4
wait_for "SOUND BLASTER NOT DETECTED WHITH THIS SETUP" && pass "not-detected message" || fail "no message"
keys 6
wait_end "$D" && [ "$(cat "$D/rc")" = 0 ] || fail "did not end with 0"
[ "$(cfg "$D")" = "00 00 00 00 00 00 00 00" ] && pass "Exit, No Save writes nothing" || fail "file $(cfg "$D")"
tmux -L "$SOCK" kill-server 2>/dev/null || true

# SOUND.CFG cannot be written (a directory of that name): the four lines,
# then one key ends the program.
D=$WORK/nosave
mkdir -p "$D/SOUND.CFG"
start "$D" 80 25
wait_for "SELECT SOUND CARD" || fail "no card menu"
keys 5
wait_for "Failure saving configuration file.  Disk may be full or maximum number" \
    && wait_for "file.  See your Sound Blaster manual for more details." \
    && pass "save failure lines shown" || fail "no save failure lines"
[ -s "$D/rc" ] && fail "ended before the key"
keys x
wait_end "$D" && [ "$(cat "$D/rc")" = 0 ] && pass "save failure: a key ends it with 0" || fail "save failure: no end"
tmux -L "$SOCK" kill-server 2>/dev/null || true

# A terminal smaller than 80x25: one line on stderr, nothing written.
D=$WORK/small
start "$D" 60 20
wait_end "$D" && [ "$(cat "$D/rc")" = 0 ] && pass "small terminal: exit 0" || fail "small terminal: no exit 0"
[ ! -e "$D/SOUND.CFG" ] && pass "small terminal: no SOUND.CFG" || fail "small terminal wrote SOUND.CFG"
[ "$(wc -l <"$D/err")" = 1 ] && pass "small terminal: one line: $(cat "$D/err")" || fail "small terminal stderr: $(cat "$D/err")"
tmux -L "$SOCK" kill-server 2>/dev/null || true

# One short of 80x25 either way: the same, and a SOUND.CFG already there is
# left as it was.
for size in "79 25" "80 24"; do
    D=$WORK/small-${size/ /x}
    mkdir -p "$D"
    printf '\x40\x02\x05\x00\x01\x00\x02\x00' >"$D/SOUND.CFG"
    start "$D" $size
    wait_end "$D" && [ "$(cat "$D/rc")" = 0 ] && pass "${size/ /x}: exit 0" || fail "${size/ /x}: no exit 0"
    [ "$(cfg "$D")" = "40 02 05 00 01 00 02 00" ] && pass "${size/ /x}: SOUND.CFG untouched" ||
        fail "${size/ /x}: SOUND.CFG now $(cfg "$D")"
    grep -q "at least 80x25" "$D/err" && [ "$(wc -l <"$D/err")" = 1 ] && pass "${size/ /x}: $(cat "$D/err")" ||
        fail "${size/ /x}: stderr [$(cat "$D/err")]"
    tmux -L "$SOCK" kill-server 2>/dev/null || true
done

# No terminal and no display for a window.
D=$WORK/none
mkdir -p "$D"
(cd "$D" && timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$SETUP" </dev/null >out 2>err; echo $? >rc)
[ "$(cat "$D/rc")" = 0 ] && [ ! -e "$D/SOUND.CFG" ] && [ -s "$D/err" ] && [ ! -s "$D/out" ] \
    && pass "no terminal: message, exit 0, nothing written" || fail "no terminal"

finish
