#!/usr/bin/env bash
# setup as a user meets it in a terminal: the screens, the keys, SOUND.CFG.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || { echo "skip: no tmux"; exit 77; }
SETUP=$BIN/lyrovane-setup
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
    for _ in $(seq 50); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
# Waits up to 5 s for the program to end.
# Waits are bounded at 15 s: setup under the sanitizers on a loaded two-core
# machine takes seconds to end.
wait_end() {
    for _ in $(seq 150); do
        [ -s "$1/rc" ] && return 0
        sleep 0.1
    done
    return 1
}
# shellcheck source=lib/tmux.sh
. "$(dirname "$0")/lib/tmux.sh"
cfg() { od -An -tx1 "$1/SOUND.CFG" | tr -s ' ' | sed 's/^ //; s/ $//'; }

# A card chosen and saved: Sound Blaster Pro at 230h, where the card sits.
D=$WORK/save
start "$D" 80 25 LYROVANE_CARD=230
if wait_for "SELECT SOUND CARD"; then pass "card menu shown"; else fail "no card menu"; screen; fi
s=$(screen)
for ch in ╔ ═ ╗ ║ ╚ ╝; do
    grep -qF "$ch" <<<"$s" || fail "frame character $ch missing"
done
if grep -qF "Lyrovane Setup Utility" <<<"$s"; then pass "title"; else fail "no title"; fi
if [ "$(cfg "$D")" = "00 00 00 00 00 00 00 00" ]; then
    pass "missing SOUND.CFG created empty at start"
else
    fail "SOUND.CFG at start: $(cfg "$D")"
fi
keys Down Down Enter
if wait_for "SELECT SOUND BLASTER PORT"; then pass "port menu shown"; else fail "no port menu"; fi
keys Down Enter
if wait_for "SOUND BLASTER PRO" && wait_for "230H"; then
    pass "settings box shows the choice"
else
    fail "settings box"
fi
screen | grep -qF "NOT DETECTED" && fail "detection failed at the card's port"
keys 5
if wait_end "$D" && [ "$(cat "$D/rc")" = 0 ]; then pass "exit code 0"; else fail "did not end with 0"; fi
if [ "$(cfg "$D")" = "30 02 07 00 01 00 02 00" ]; then
    pass "saved 230h, IRQ 7, DMA 1, type 2"
else
    fail "saved $(cfg "$D")"
fi
tmux -L "$SOCK" kill-server 2>/dev/null || true

# Detection fails at a port without the card; Exit, No Save keeps the file.
D=$WORK/fail
start "$D" 80 25 LYROVANE_CARD=220
wait_for "SELECT SOUND CARD" || fail "no card menu"
keys 2
wait_for "SELECT SOUND BLASTER PORT" || fail "no port menu"
keys 4
if wait_for "SOUND BLASTER NOT DETECTED WHITH THIS SETUP"; then pass "not-detected message"; else fail "no message"; fi
keys 6
if ! wait_end "$D" || [ "$(cat "$D/rc")" != 0 ]; then fail "did not end with 0"; fi
if [ "$(cfg "$D")" = "00 00 00 00 00 00 00 00" ]; then
    pass "Exit, No Save writes nothing"
else
    fail "file $(cfg "$D")"
fi
tmux -L "$SOCK" kill-server 2>/dev/null || true

# SOUND.CFG cannot be written (a directory of that name): the four lines,
# then one key ends the program.
D=$WORK/nosave
mkdir -p "$D/SOUND.CFG"
start "$D" 80 25
wait_for "SELECT SOUND CARD" || fail "no card menu"
keys 5
if wait_for "Failure saving configuration file.  Disk may be full or maximum number" \
    && wait_for "file.  See your Sound Blaster manual for more details."; then
    pass "save failure lines shown"
else
    fail "no save failure lines"
fi
[ -s "$D/rc" ] && fail "ended before the key"
keys x
if wait_end "$D" && [ "$(cat "$D/rc")" = 0 ]; then
    pass "save failure: a key ends it with 0"
else
    fail "save failure: no end"
fi
# Once the screen is given back, the real cause on stderr.
if [ "$(cat "$D/err")" = "lyrovane-setup: cannot write SOUND.CFG: is a directory" ]; then
    pass "save failure: the cause after the screen"
else
    fail "save failure: stderr [$(cat "$D/err")]"
fi
tmux -L "$SOCK" kill-server 2>/dev/null || true

# A terminal smaller than 80x25: one line on stderr, nothing written, and a
# status that says setup could not run.
D=$WORK/small
start "$D" 60 20
if wait_end "$D" && [ "$(cat "$D/rc")" = 1 ]; then
    pass "small terminal: status 1"
else
    fail "small terminal: status not 1"
fi
if [ ! -e "$D/SOUND.CFG" ]; then pass "small terminal: no SOUND.CFG"; else fail "small terminal wrote SOUND.CFG"; fi
if [ "$(wc -l <"$D/err")" = 1 ]; then
    pass "small terminal: one line: $(cat "$D/err")"
else
    fail "small terminal stderr: $(cat "$D/err")"
fi
tmux -L "$SOCK" kill-server 2>/dev/null || true

# One short of 80x25 either way: the same, and a SOUND.CFG already there is
# left as it was.
for size in "79 25" "80 24"; do
    D=$WORK/small-${size/ /x}
    mkdir -p "$D"
    printf '\x40\x02\x05\x00\x01\x00\x02\x00' >"$D/SOUND.CFG"
    read -r cols rows <<<"$size"
    start "$D" "$cols" "$rows"
    if wait_end "$D" && [ "$(cat "$D/rc")" = 1 ]; then
        pass "${size/ /x}: status 1"
    else
        fail "${size/ /x}: status not 1"
    fi
    if [ "$(cfg "$D")" = "40 02 05 00 01 00 02 00" ]; then
        pass "${size/ /x}: SOUND.CFG untouched"
    else
        fail "${size/ /x}: SOUND.CFG now $(cfg "$D")"
    fi
    if grep -q "at least 80x25" "$D/err" && [ "$(wc -l <"$D/err")" = 1 ]; then
        pass "${size/ /x}: $(cat "$D/err")"
    else
        fail "${size/ /x}: stderr [$(cat "$D/err")]"
    fi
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
    if [ "$(cat "$D/rc")" = 1 ] && [ ! -e "$D/SOUND.CFG" ] && [ -s "$D/err" ] && [ ! -s "$D/out" ]; then
        pass "no terminal, $how: $(cat "$D/err"), status 1, nothing written"
    else
        fail "no terminal, $how: status $(cat "$D/rc") [$(cat "$D/err")]"
    fi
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
setup_pid() { for _ in $(seq 50); do [ -s "$1/pid" ] && { cat "$1/pid"; return; }; sleep 0.1; done; }
gone() { [ ! -d "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
wait_gone() { for _ in $(seq 150); do gone "$1" && return 0; sleep 0.1; done; return 1; }
cell() { tmux -L "$SOCK" capture-pane -e -p -t s | python3 "$SRC/tests/e2e/lib/cells.py" "$1" "$2"; }
# Ends the case in $D: a setup still running gets SIGTERM while its terminal
# is there, and is waited for, before the server goes. Killing the server
# under it would be a hang-up, whose SIGCONT can land in the middle of
# LeakSanitizer's exit check and leave the sanitizer build spinning for ever.
stop() {
    local pid
    pid=$(cat "$D/pid" 2>/dev/null || true)
    if [ -n "$pid" ] && ! gone "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        wait_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    fi
    tmux -L "$SOCK" kill-server 2>/dev/null || true
    sleep 0.2
}

# TERM=dumb cannot address the cursor: refused before SOUND.CFG is made, as an
# unknown type is; with no display the window cannot stand in either.
for t in dumb no-such-terminal; do
    D=$WORK/term-$t
    start_sh "$D" 80 25 "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TERM=$t '$SETUP' 2>err"
    if wait_end "$D" && [ "$(cat "$D/rc")" = 1 ]; then
        pass "TERM=$t: status 1"
    else
        fail "TERM=$t: status [$(cat "$D/rc" 2>/dev/null)]"
    fi
    if [ ! -e "$D/SOUND.CFG" ]; then pass "TERM=$t: no SOUND.CFG"; else fail "TERM=$t: SOUND.CFG written"; fi
    if grep -q "$t" "$D/err" && grep -q "no window" "$D/err"; then
        pass "TERM=$t: $(cat "$D/err")"
    else
        fail "TERM=$t: stderr [$(cat "$D/err")]"
    fi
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
if [[ "$sel" == "1 "*"reverse=1"* ]] && [[ "$other" == "2 "*"reverse=0"* ]]; then
    pass "vt100: selected item reversed [$sel] [$other]"
else
    fail "vt100: [$sel] [$other]"
fi
keys Down
sel=$(cell 14 29); other=$(cell 13 29)
if [[ "$sel" == "2 "*"reverse=1"* ]] && [[ "$other" == "1 "*"reverse=0"* ]]; then
    pass "vt100: the reverse video follows Down"
else
    fail "vt100 after Down: [$sel] [$other]"
fi
stop
D=$WORK/xterm8
start_sh "$D" 80 25 "TERM=xterm '$SETUP'"
wait_for "SELECT SOUND CARD" || fail "xterm: no card menu"
sleep 0.3
sel=$(cell 13 29); other=$(cell 14 29)
fgbg() { [[ $1 =~ fg=([^ ]*)\ bg=([^ ]*) ]] && echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"; }
read -r ofg obg <<<"$(fgbg "$other")"
read -r sfg sbg <<<"$(fgbg "$sel")"
if [ "$ofg" != "$obg" ]; then
    pass "xterm: an unselected item is readable ($ofg on $obg)"
else
    fail "xterm: [$other]"
fi
if [ "$sfg $sbg" != "$ofg $obg" ]; then
    pass "xterm: the selection shows ($sfg on $sbg)"
else
    fail "xterm: [$sel] [$other]"
fi
stop

# setup > log in a terminal still draws on the terminal; the log gets nothing.
D=$WORK/redirect
start_sh "$D" 80 25 "'$SETUP' >log"
if wait_for "SELECT SOUND CARD"; then
    pass "stdout redirected: the screen is on the terminal"
else
    fail "stdout redirected: no screen"
fi
keys 6
if wait_end "$D" && [ "$(cat "$D/rc")" = 0 ] && [ ! -s "$D/log" ]; then
    pass "stdout redirected: exit 0, empty log"
else
    fail "stdout redirected: status [$(cat "$D/rc" 2>/dev/null)] log [$(cat "$D/log" 2>/dev/null)]"
fi
stop

# Alt+X (and an escape sequence nobody knows) is not Esc: the menu stays.
D=$WORK/alt
start_sh "$D" 80 25 "'$SETUP'"
wait_for "SELECT SOUND CARD" || fail "alt: no card menu"
keys M-x M-X
tmux -L "$SOCK" send-keys -t s -l $'\e[99~'
sleep 0.5
if [ ! -s "$D/rc" ] && screen | grep -qF "SELECT SOUND CARD"; then
    pass "Alt+X and an unknown sequence: still in the menu"
else
    fail "Alt+X ended setup"
fi
keys 2
wait_for "SELECT SOUND BLASTER PORT" || fail "alt: no port menu"
keys M-x
sleep 0.4
if screen | grep -qF "SELECT SOUND BLASTER PORT"; then
    pass "Alt+X in the port menu: still there"
else
    fail "Alt+X left the port menu"
fi
keys Escape
if wait_for "SELECT SOUND CARD"; then pass "Esc alone still goes back"; else fail "Esc did not go back"; fi
keys Escape
if wait_end "$D" && [ "$(cat "$D/rc")" = 0 ]; then
    pass "Esc alone still ends it"
else
    fail "Esc did not end setup"
fi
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
    if wait_end "$D" && [ "$(cat "$D/rc")" = $want ]; then
        pass "SIG$sig: status $want"
    else
        fail "SIG$sig: status [$(cat "$D/rc" 2>/dev/null)]"
    fi
    if [ "$(cfg "$D")" = "40 02 05 00 01 00 02 00" ]; then
        pass "SIG$sig: SOUND.CFG as it was"
    else
        fail "SIG$sig: SOUND.CFG $(cfg "$D")"
    fi
    for _ in $(seq 30); do [ -s "$D/stty" ] && break; sleep 0.1; done
    if grep -qw icanon "$D/stty" && grep -qw echo "$D/stty"; then
        pass "SIG$sig: the terminal's modes restored"
    else
        fail "SIG$sig: terminal left raw: $(grep -o -- '-\?icanon\|-\?echo ' "$D/stty" | tr '\n' ' ')"
    fi
    stop
done

# The pane closed under setup (tmux kill-session hangs its terminal up).
# In the sanitizer build the leak check at the exit of a program whose
# terminal is gone hangs in LeakSanitizer's stopping of threads, spinning for
# ever; leak checking is left out for these two runs (memory errors still
# end them).
HANGUP_ENV="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
D=$WORK/hangup
mkdir -p "$D"
printf '\x40\x02\x05\x00\x01\x00\x02\x00' >"$D/SOUND.CFG"
start_sh "$D" 80 25 "$HANGUP_ENV '$SETUP'"
wait_for "SELECT SOUND CARD" || fail "hang-up: no card menu"
keys 2
wait_for "SELECT SOUND BLASTER PORT" || fail "hang-up: no port menu"
pid=$(setup_pid "$D")
tmux -L "$SOCK" kill-session -t s 2>/dev/null || true
if wait_gone "$pid"; then
    pass "a closed pane ends setup"
else
    fail "setup lives on without its terminal"; kill "$pid"
fi
if [ "$(cfg "$D")" = "40 02 05 00 01 00 02 00" ]; then
    pass "closed pane: SOUND.CFG as it was"
else
    fail "closed pane: $(cfg "$D")"
fi
stop

# The same with SIGHUP ignored: the lost terminal itself ends it.
D=$WORK/hangup-ignored
mkdir -p "$D"
NOHUP=1 start_sh "$D" 80 25 "$HANGUP_ENV '$SETUP' 2>err"
wait_for "SELECT SOUND CARD" || fail "nohup: no card menu"
keys 3
wait_for "SELECT SOUND BLASTER PORT" || fail "nohup: no port menu"
pid=$(setup_pid "$D")
tmux -L "$SOCK" kill-session -t s 2>/dev/null || true
if wait_gone "$pid"; then pass "nohup, closed pane: setup ends"; else fail "nohup: setup lives on"; kill "$pid"; fi
if [ "$(cfg "$D")" = "00 00 00 00 00 00 00 00" ]; then
    pass "nohup, closed pane: nothing saved"
else
    fail "nohup: $(cfg "$D")"
fi
stop

# A bad LYROVANE_CARD: the warning is on the terminal once setup has given it back.
D=$WORK/badcard
start_sh "$D" 80 25 "LYROVANE_CARD=bogus '$SETUP'"
wait_for "SELECT SOUND CARD" || fail "bad card: no card menu"
keys 6
wait_end "$D" || fail "bad card: setup did not end"
if wait_for 'LYROVANE_CARD="bogus" not understood'; then
    pass "bad LYROVANE_CARD: the warning is readable afterwards"
else
    fail "bad LYROVANE_CARD: no warning on the terminal"; screen
fi
stop

# Title words as UTF-8: shown as the characters they are, centred by characters.
D=$WORK/utf8
start_sh "$D" 80 25 "'$SETUP' 'Café' 'Müller'"
wait_for "SELECT SOUND CARD" || fail "utf-8: no card menu"
row3=$(screen | sed -n 3p)
if [ "${row3:35:11}" = "Café Müller" ]; then
    pass "utf-8 title at column 36: [${row3:23:34}]"
else
    fail "utf-8 title: [$row3]"
fi
keys 6
stop
D=$WORK/utf8-newline
start_sh "$D" 80 25 "'$SETUP' \"\$(printf 'two\\nlines')\" '€'"
wait_for "SELECT SOUND CARD" || fail "newline title: no card menu"
row3=$(screen | sed -n 3p)
if [ "${row3:35:11}" = "two lines ?" ]; then
    pass "a newline is a blank, a missing character ?: [${row3:23:34}]"
else
    fail "newline title: [$row3]"
fi
keys 6
stop
# Bytes that are no UTF-8 are ? each: an overlong A is no A, and an overlong
# NUL does not end the title.
D=$WORK/utf8-bad
start_sh "$D" 80 25 "'$SETUP' \"\$(printf 'x\\301\\201y')\" \"\$(printf 'a\\300\\200z')\""
wait_for "SELECT SOUND CARD" || fail "bad utf-8 title: no card menu"
row3=$(screen | sed -n 3p)
if [[ $row3 == *"x??y a??z"* ]]; then
    pass "bytes that are no UTF-8 are ? each: [${row3:23:34}]"
else
    fail "bad utf-8 title: [$row3]"
fi
keys 6
stop

finish
