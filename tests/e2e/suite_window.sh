#!/usr/bin/env bash
# lyrovane-suite under Xvfb with real keys: the player page plays and stops a
# song; Title, Esc comes back to the menu through KELD.EXE; Composer, Esc, Y
# comes back through ZORB.EXE; Quit ends the session. One process all along,
# each program replacing the one before. Then the command line's ways in.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x numlockx
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"

APP_SIGNAL=KILL
window_cleanup() { stop_copy; }
start_x
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_SUITE_SONG
LINKS=$BIN/../lib/lyrovane/suite

cd "$WORK"
printf '\040\002\007\0\001\0\001\0' > SOUND.CFG
python3 "$SONG" title.syp 0:200:60/64,64/64,67/64
python3 "$SONG" tune.syp 0:200:60/64,62/64,64/64,65/64

ended() { [ ! -d "/proc/$APID" ] || [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" = Z ]; }
program() { basename "$(readlink "/proc/$APID/exe" 2>/dev/null)"; }
argv0() { tr '\0' '\n' < "/proc/$APID/cmdline" 2>/dev/null | head -1; }
# The window of what runs now, focused; its id in W.
window() {
    W=""
    for _ in $(seq 50); do
        W=$(xdotool search --onlyvisible --pid "$APID" 2>/dev/null | head -1 || true)
        [ -n "$W" ] && break
        sleep 0.2
    done
    [ -n "$W" ] || return 1
    xdotool windowfocus --sync "$W" 2>/dev/null || true
    sleep 0.5
}
# Waits until the process runs program $1 (up to 10 s).
WANT=
# Mid-exec the new program is already the process's, its arguments not yet:
# wait for both.
runs_wanted() { [ "$(program)" = "$WANT" ] && [ -n "$(argv0)" ]; }
# Bounded at 20 s: the title stops the player before it hands over, which
# under the sanitizers on a loaded machine takes seconds.
becomes() { WANT=$1; wait_until 20 runs_wanted; }
start() {
    # A background job starts with SIGINT ignored: give it the default.
    PATH="/usr/bin:/bin" python3 -c \
        'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
        "$@" </dev/null >>out.txt 2>>err.txt &
    APID=$!
}

# --- one session -----------------------------------------------------------------
start "$BIN/lyrovane-suite"
if window; then pass "the launcher's window"; else fail "no window: $(cat err.txt)"; finish; fi
if command -v import >/dev/null; then
    import -window "$W" shot.png 2>/dev/null || true
    mean=$(convert shot.png -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null || echo 0)
    if awk -v m="$mean" 'BEGIN {exit !(m > 0.002)}'; then pass "the menu is drawn ($mean)"; else fail "a black window ($mean)"; fi
fi

# The player page: the song of this directory, played and stopped.
keys p Home
for _ in 1 2 3 4 5 6 7 8 9; do
    [ -z "$(xdotool search --pid "$APID" 2>/dev/null)" ] && break
    keys Return
    wait_until 3 copy_present && break
    keys s Down
done
if copy_present; then pass "a song plays from the player page"; else fail "the player page played nothing"; fi
keys s
if wait_until 6 copy_gone; then pass "S stops it"; else fail "S did not stop the song"; fi
keys Escape

keys t
if becomes lyrovane-title; then pass "T: the title replaces the launcher"; else fail "no title: $(program) $(cat err.txt)"; fi
window || fail "no title window"
wait_until 5 copy_present || fail "the title song does not play"
sleep 1.5 # its opening wipe
keys Escape
if becomes lyrovane-suite && [ "$(basename "$(argv0)")" = KELD.EXE ]; then
    pass "Esc: the title hands over to KELD.EXE, the launcher"
else
    fail "after the title: $(program) [$(argv0)] $(cat out.txt err.txt)"
fi
window || fail "no menu after the title"

keys c
if becomes lyrovane-composer; then pass "C: the composer replaces the launcher"; else fail "no composer: $(program) $(cat err.txt)"; fi
window || fail "no composer window"
keys Escape
sleep 0.5
keys y
if becomes lyrovane-suite && [ "$(basename "$(argv0)")" = ZORB.EXE ]; then
    pass "Esc, Y: the composer hands over to ZORB.EXE, the launcher"
else
    fail "after the composer: $(program) [$(argv0)] $(cat out.txt err.txt)"
fi
window || fail "no menu after the composer"
keys q
if wait_until 5 ended; then pass "Q ends the session"; else fail "the launcher did not end"; kill -KILL "$APID"; fi
rc=0; wait "$APID" 2>/dev/null || rc=$?; APID=
[ "$rc" = 0 ] || fail "exit status $rc: $(cat err.txt)"

# --- the command line ------------------------------------------------------------
out=$("$LINKS/KELD.EXE" 2>&1; echo "rc=$?")
case $out in
*lyrovane-suite*rc=1) pass "KELD.EXE without the token says how to start the suite" ;;
*) fail "KELD.EXE without the token: [$out]" ;;
esac
out=$("$BIN/lyrovane-suite" --help; echo "rc=$?")
case $out in
Usage:*rc=0) pass "--help" ;;
*) fail "--help: [$out]" ;;
esac
out=$("$BIN/lyrovane-suite" --bogus 2>&1; echo "rc=$?")
case $out in *rc=2) pass "an unknown option: status 2" ;; *) fail "unknown option: [$out]" ;; esac

# A song given: it plays, and the window shows the player page.
mkdir songs
mv tune.syp songs/
start "$BIN/lyrovane-suite" "$WORK/songs/tune.syp"
if wait_until 8 copy_present; then pass "FILE.syp plays the song"; else fail "FILE.syp: nothing plays $(cat err.txt)"; fi
window || fail "no window with FILE.syp"
keys Escape Escape
wait_until 5 ended || { fail "the launcher did not end"; kill -KILL "$APID"; }
wait "$APID" 2>/dev/null || true; APID=
stop_copy

# --composer FILE: the composer starts in the score's directory, with the token.
mkdir scores
cp "$SRC/assets/example.lvx" scores/
start "$BIN/lyrovane-suite" --composer "$WORK/scores/example.lvx"
if becomes lyrovane-composer && [ "$(readlink "/proc/$APID/cwd")" = "$WORK/scores" ] &&
    tr '\0' ' ' < "/proc/$APID/cmdline" | grep -q ' LVSUITE01 $'; then
    pass "--composer FILE: the composer, with the token, in the score's directory"
else
    fail "--composer: $(program) in $(readlink "/proc/$APID/cwd") $(cat err.txt)"
fi
# (SIGTERM is a close request to the composer, which asks first.)
kill -KILL "$APID" 2>/dev/null || true
wait "$APID" 2>/dev/null || true; APID=
finish
