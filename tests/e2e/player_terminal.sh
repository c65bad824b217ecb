#!/usr/bin/env bash
# The player in a real terminal: the prompt comes back while the song plays,
# the copy outlives the terminal it was started from, and a later terminal
# steers and stops it.
source "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || { echo "skip: no tmux"; exit 77; }
source "$(dirname "$0")/lib/player.sh"
SOCK=lvplay$$
trap 'tmux -L "$SOCK" kill-server 2>/dev/null || true; stop_copy; rm -rf "$WORK"' EXIT
cd "$WORK"
cp "$SRC/assets/demo.syp" demo.syp
export LYROVANE_TRACE=$WORK/term.trace

# A shell on a tmux pane, with the test's environment.
tmux -L "$SOCK" -f /dev/null new-session -d -s s -x 100 -y 40 \
    "env PS1='prompt> ' PATH='$BIN:$PATH' bash --norc --noprofile -i"
screen() { tmux -L "$SOCK" capture-pane -p -t s 2>/dev/null || true; }
on_screen() { screen | grep -qF -- "$1"; }
type_line() { tmux -L "$SOCK" send-keys -t s "$1" Enter; }

wait_until 5 on_screen "prompt>" || fail "no shell prompt"
type_line "lyrovane demo; echo rc=\$?"
wait_until 5 on_screen "rc=0" && pass "lyrovane demo returns to the prompt" || fail "no return: $(screen | tail -5)"
on_screen "Playing DEMO.SYP" && pass "it says what plays" || fail "no Playing line"
[ "$(screen | grep -c 'prompt>')" -ge 2 ] && pass "the prompt is back" || fail "no second prompt"
wait_until 5 grep -q ' on ' term.trace && pass "the song plays" || fail "no notes in the trace"

# The terminal goes away; the copy plays on.
tmux -L "$SOCK" kill-server
sleep 0.5
copy_present && pass "the copy outlives its terminal" || fail "the copy died with its terminal"
n=$(grep -c ' on ' term.trace)
wait_until 5 sh -c "[ \$(grep -c ' on ' term.trace) -gt $n ]" && pass "and keeps playing" || fail "it went silent"

tmux -L "$SOCK" -f /dev/null new-session -d -s s -x 100 -y 40 \
    "env PS1='prompt> ' PATH='$BIN:$PATH' bash --norc --noprofile -i"
wait_until 5 on_screen "prompt>" || fail "no shell prompt in the second terminal"
type_line "lyrovane /V:100"
wait_until 5 on_screen "Volume Changed" && pass "a later terminal steers it" || fail "no Volume Changed"
type_line "lyrovane /Q"
wait_until 5 on_screen "Music Stopped" || fail "no Music Stopped"
wait_until 5 copy_gone && pass "/Q: the copy is gone" || fail "the copy stays after /Q"
type_line "lyrovane"
wait_until 5 on_screen "FILENAME not given" && pass "no argument: help and FILENAME not given" ||
    fail "$(screen | tail -4)"
on_screen "SYNTAX: LYROVANE [FILENAME.SYP] [SWITCHES]" || fail "no help on screen"
finish
