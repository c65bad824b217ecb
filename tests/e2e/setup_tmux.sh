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

# A terminal smaller than 80x25: one line on stderr, nothing written, and a
# status that says setup could not run.
D=$WORK/small
start "$D" 60 20
wait_end "$D" && [ "$(cat "$D/rc")" = 1 ] && pass "small terminal: status 1" || fail "small terminal: status not 1"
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
    wait_end "$D" && [ "$(cat "$D/rc")" = 1 ] && pass "${size/ /x}: status 1" || fail "${size/ /x}: status not 1"
    [ "$(cfg "$D")" = "40 02 05 00 01 00 02 00" ] && pass "${size/ /x}: SOUND.CFG untouched" ||
        fail "${size/ /x}: SOUND.CFG now $(cfg "$D")"
    grep -q "at least 80x25" "$D/err" && [ "$(wc -l <"$D/err")" = 1 ] && pass "${size/ /x}: $(cat "$D/err")" ||
        fail "${size/ /x}: stderr [$(cat "$D/err")]"
    tmux -L "$SOCK" kill-server 2>/dev/null || true
done

# No terminal and no display for a window, or only SDL's dummy driver, whose
# window nobody sees: a message, a status that is not 0, nothing written.
for how in nodisplay dummy; do
    D=$WORK/none-$how
    mkdir -p "$D"
    if [ $how = dummy ]; then drv="SDL_VIDEODRIVER=dummy"; else drv=""; fi
    (cd "$D" && { timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $drv "$SETUP" </dev/null >out 2>err \
        && echo 0 >rc || echo $? >rc; })
    [ "$(cat "$D/rc")" = 1 ] && [ ! -e "$D/SOUND.CFG" ] && [ -s "$D/err" ] && [ ! -s "$D/out" ] \
        && pass "no terminal, $how: $(cat "$D/err"), status 1, nothing written" ||
        fail "no terminal, $how: status $(cat "$D/rc") [$(cat "$D/err")]"
done

# The programs below run on a pane through a wrapper that leaves their pid
# in $1/pid; afterwards the pane's terminal modes land in $1/stty.
# start_sh DIR COLS ROWS 'ENV... PROGRAM ARGS...' (words, quoted for sh)
start_sh() {
    local dir=$1 cols=$2 rows=$3 cmd=$4
    mkdir -p "$dir"
    # NOHUP=1: SIGHUP ignored, as nohup would (which also takes the terminal
    # away from standard input).
    printf '#!/bin/sh\necho $$ >pid\n%sexec env "$@"\n' "${NOHUP:+trap '' HUP; }" >"$dir/run.sh"
    tmux -L "$SOCK" -f /dev/null new-session -d -s s -x "$cols" -y "$rows" \
        "export LANG=C.UTF-8; cd '$dir' && sh ./run.sh $cmd; echo \$? >rc; stty -a >stty 2>&1; sleep 60"
}
setup_pid() { local i; for i in $(seq 50); do [ -s "$1/pid" ] && { cat "$1/pid"; return; }; sleep 0.1; done; }
gone() { [ ! -d /proc/$1 ] || [ "$(awk '{print $3}' /proc/$1/stat 2>/dev/null)" = Z ]; }
wait_gone() { local i; for i in $(seq 50); do gone "$1" && return 0; sleep 0.1; done; return 1; }
cell() { tmux -L "$SOCK" capture-pane -e -p -t s | python3 "$SRC/tests/e2e/lib/cells.py" "$1" "$2"; }
stop() { tmux -L "$SOCK" kill-server 2>/dev/null || true; sleep 0.2; }

# TERM=dumb cannot address the cursor: refused before SOUND.CFG is made, as an
# unknown type is; with no display the window cannot stand in either.
for t in dumb no-such-terminal; do
    D=$WORK/term-$t
    start_sh "$D" 80 25 "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TERM=$t '$SETUP' 2>err"
    wait_end "$D" && [ "$(cat "$D/rc")" = 1 ] && pass "TERM=$t: status 1" || fail "TERM=$t: status [$(cat "$D/rc" 2>/dev/null)]"
    [ ! -e "$D/SOUND.CFG" ] && pass "TERM=$t: no SOUND.CFG" || fail "TERM=$t: SOUND.CFG written"
    grep -q "$t" "$D/err" && grep -q "no window" "$D/err" && pass "TERM=$t: $(cat "$D/err")" ||
        fail "TERM=$t: stderr [$(cat "$D/err")]"
    stop
done

# Monochrome (vt100): the selected item in reverse video, the others not. 8
# colours (xterm): light red on red loses its bright bit; it must not become
# red on red, and the selection must still show.
D=$WORK/vt100
start_sh "$D" 80 25 "TERM=vt100 '$SETUP'"
wait_for "SELECT SOUND CARD" || fail "vt100: no card menu"
sleep 0.3
sel=$(cell 13 29); other=$(cell 14 29)
[[ "$sel" == "1 "*"reverse=1"* ]] && [[ "$other" == "2 "*"reverse=0"* ]] &&
    pass "vt100: selected item reversed [$sel] [$other]" || fail "vt100: [$sel] [$other]"
keys Down
sel=$(cell 14 29); other=$(cell 13 29)
[[ "$sel" == "2 "*"reverse=1"* ]] && [[ "$other" == "1 "*"reverse=0"* ]] &&
    pass "vt100: the reverse video follows Down" || fail "vt100 after Down: [$sel] [$other]"
stop
D=$WORK/xterm8
start_sh "$D" 80 25 "TERM=xterm '$SETUP'"
wait_for "SELECT SOUND CARD" || fail "xterm: no card menu"
sleep 0.3
sel=$(cell 13 29); other=$(cell 14 29)
fgbg() { sed 's/.* fg=\([^ ]*\) bg=\([^ ]*\).*/\1 \2/' <<<"$1"; }
read -r ofg obg <<<"$(fgbg "$other")"
read -r sfg sbg <<<"$(fgbg "$sel")"
[ "$ofg" != "$obg" ] && pass "xterm: an unselected item is readable ($ofg on $obg)" || fail "xterm: [$other]"
[ "$sfg $sbg" != "$ofg $obg" ] && pass "xterm: the selection shows ($sfg on $sbg)" || fail "xterm: [$sel] [$other]"
stop

# setup > log in a terminal still draws on the terminal; the log gets nothing.
D=$WORK/redirect
start_sh "$D" 80 25 "'$SETUP' >log"
wait_for "SELECT SOUND CARD" && pass "stdout redirected: the screen is on the terminal" || fail "stdout redirected: no screen"
keys 6
wait_end "$D" && [ "$(cat "$D/rc")" = 0 ] && [ ! -s "$D/log" ] && pass "stdout redirected: exit 0, empty log" ||
    fail "stdout redirected: status [$(cat "$D/rc" 2>/dev/null)] log [$(cat "$D/log" 2>/dev/null)]"
stop

# Alt+X (and an escape sequence nobody knows) is not Esc: the menu stays.
D=$WORK/alt
start_sh "$D" 80 25 "'$SETUP'"
wait_for "SELECT SOUND CARD" || fail "alt: no card menu"
keys M-x M-X
tmux -L "$SOCK" send-keys -t s -l $'\e[99~'
sleep 0.5
[ ! -s "$D/rc" ] && screen | grep -qF "SELECT SOUND CARD" && pass "Alt+X and an unknown sequence: still in the menu" ||
    fail "Alt+X ended setup"
keys 2
wait_for "SELECT SOUND BLASTER PORT" || fail "alt: no port menu"
keys M-x
sleep 0.4
screen | grep -qF "SELECT SOUND BLASTER PORT" && pass "Alt+X in the port menu: still there" || fail "Alt+X left the port menu"
keys Escape
wait_for "SELECT SOUND CARD" && pass "Esc alone still goes back" || fail "Esc did not go back"
keys Escape
wait_end "$D" && [ "$(cat "$D/rc")" = 0 ] && pass "Esc alone still ends it" || fail "Esc did not end setup"
stop

# Signals in the port menu: the terminal given back as it was, 128 + the
# signal, SOUND.CFG as it was.
for sig in HUP TERM INT; do
    D=$WORK/sig-$sig
    mkdir -p "$D"
    printf '\x40\x02\x05\x00\x01\x00\x02\x00' >"$D/SOUND.CFG"
    start_sh "$D" 80 25 "'$SETUP'"
    wait_for "SELECT SOUND CARD" || fail "$sig: no card menu"
    keys 3
    wait_for "SELECT SOUND BLASTER PORT" || fail "$sig: no port menu"
    pid=$(setup_pid "$D")
    kill -$sig "$pid"
    want=$((128 + $(kill -l $sig)))
    wait_end "$D" && [ "$(cat "$D/rc")" = $want ] && pass "SIG$sig: status $want" ||
        fail "SIG$sig: status [$(cat "$D/rc" 2>/dev/null)]"
    [ "$(cfg "$D")" = "40 02 05 00 01 00 02 00" ] && pass "SIG$sig: SOUND.CFG as it was" || fail "SIG$sig: SOUND.CFG $(cfg "$D")"
    for _ in $(seq 30); do [ -s "$D/stty" ] && break; sleep 0.1; done
    grep -qw icanon "$D/stty" && grep -qw echo "$D/stty" && pass "SIG$sig: the terminal's modes restored" ||
        fail "SIG$sig: terminal left raw: $(grep -o -- '-\?icanon\|-\?echo ' "$D/stty" | tr '\n' ' ')"
    stop
done

# The pane closed under setup (tmux kill-session hangs its terminal up).
D=$WORK/hangup
mkdir -p "$D"
printf '\x40\x02\x05\x00\x01\x00\x02\x00' >"$D/SOUND.CFG"
start_sh "$D" 80 25 "'$SETUP'"
wait_for "SELECT SOUND CARD" || fail "hang-up: no card menu"
keys 2
wait_for "SELECT SOUND BLASTER PORT" || fail "hang-up: no port menu"
pid=$(setup_pid "$D")
tmux -L "$SOCK" kill-session -t s 2>/dev/null || true
wait_gone "$pid" && pass "a closed pane ends setup" || { fail "setup lives on without its terminal"; kill "$pid"; }
[ "$(cfg "$D")" = "40 02 05 00 01 00 02 00" ] && pass "closed pane: SOUND.CFG as it was" || fail "closed pane: $(cfg "$D")"
stop

# The same with SIGHUP ignored: the lost terminal itself ends it.
D=$WORK/hangup-ignored
mkdir -p "$D"
NOHUP=1 start_sh "$D" 80 25 "'$SETUP' 2>err"
wait_for "SELECT SOUND CARD" || fail "nohup: no card menu"
keys 3
wait_for "SELECT SOUND BLASTER PORT" || fail "nohup: no port menu"
pid=$(setup_pid "$D")
tmux -L "$SOCK" kill-session -t s 2>/dev/null || true
wait_gone "$pid" && pass "nohup, closed pane: setup ends" || { fail "nohup: setup lives on"; kill "$pid"; }
[ "$(cfg "$D")" = "00 00 00 00 00 00 00 00" ] && pass "nohup, closed pane: nothing saved" || fail "nohup: $(cfg "$D")"
stop

# A bad LYROVANE_CARD: the warning is on the terminal once setup has given it back.
D=$WORK/badcard
start_sh "$D" 80 25 "LYROVANE_CARD=bogus '$SETUP'"
wait_for "SELECT SOUND CARD" || fail "bad card: no card menu"
keys 6
wait_end "$D" || fail "bad card: setup did not end"
wait_for 'LYROVANE_CARD="bogus" not understood' && pass "bad LYROVANE_CARD: the warning is readable afterwards" ||
    { fail "bad LYROVANE_CARD: no warning on the terminal"; screen; }
stop

# Title words as UTF-8: shown as the characters they are, centred by characters.
D=$WORK/utf8
start_sh "$D" 80 25 "'$SETUP' 'Café' 'Müller'"
wait_for "SELECT SOUND CARD" || fail "utf-8: no card menu"
row3=$(screen | sed -n 3p)
[ "${row3:35:11}" = "Café Müller" ] && pass "utf-8 title at column 36: [${row3:23:34}]" || fail "utf-8 title: [$row3]"
keys 6
stop
D=$WORK/utf8-newline
start_sh "$D" 80 25 "'$SETUP' \"\$(printf 'two\\nlines')\" '€'"
wait_for "SELECT SOUND CARD" || fail "newline title: no card menu"
row3=$(screen | sed -n 3p)
[ "${row3:35:11}" = "two lines ?" ] && pass "a newline is a blank, a missing character ?: [${row3:23:34}]" ||
    fail "newline title: [$row3]"
keys 6
stop

finish
