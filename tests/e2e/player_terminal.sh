#!/usr/bin/env bash
# The player in a real terminal: the prompt comes back while the song plays,
# the copy outlives the terminal it was started from, and a later terminal
# steers and stops it.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || { echo "skip: no tmux"; exit 77; }
# shellcheck source=lib/player.sh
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
if wait_until 5 on_screen "rc=0"; then
    pass "lyrovane demo returns to the prompt"
else
    fail "no return: $(screen | tail -5)"
fi
if on_screen "Playing DEMO.SYP"; then pass "it says what plays"; else fail "no Playing line"; fi
if [ "$(screen | grep -c 'prompt>')" -ge 2 ]; then pass "the prompt is back"; else fail "no second prompt"; fi
if wait_until 5 grep -q ' on ' term.trace; then pass "the song plays"; else fail "no notes in the trace"; fi

# The terminal goes away; the copy plays on.
tmux -L "$SOCK" kill-server
sleep 0.5
if copy_present; then pass "the copy outlives its terminal"; else fail "the copy died with its terminal"; fi
n=$(grep -c ' on ' term.trace)
if wait_until 5 sh -c "[ \$(grep -c ' on ' term.trace) -gt $n ]"; then
    pass "and keeps playing"
else
    fail "it went silent"
fi

tmux -L "$SOCK" -f /dev/null new-session -d -s s -x 100 -y 40 \
    "env PS1='prompt> ' PATH='$BIN:$PATH' bash --norc --noprofile -i"
wait_until 5 on_screen "prompt>" || fail "no shell prompt in the second terminal"
type_line "lyrovane /V:100"
if wait_until 5 on_screen "Volume Changed"; then pass "a later terminal steers it"; else fail "no Volume Changed"; fi
type_line "lyrovane /Q"
wait_until 5 on_screen "Music Stopped" || fail "no Music Stopped"
if wait_until 5 copy_gone; then pass "/Q: the copy is gone"; else fail "the copy stays after /Q"; fi
type_line "lyrovane"
if wait_until 5 on_screen "FILENAME not given"; then
    pass "no argument: help and FILENAME not given"
else
    fail "$(screen | tail -4)"
fi
on_screen "SYNTAX: LYROVANE [FILENAME.SYP] [SWITCHES]" || fail "no help on screen"
finish
