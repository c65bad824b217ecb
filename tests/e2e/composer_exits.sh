#!/usr/bin/env bash
# How the window programs end when the session does, under Xvfb: SIGTERM
# and SIGHUP end the composer at once with 143 and 129, its recovery copy
# written and no question asked (also with a question open); the close
# button still asks; a composer whose X server dies with its question open
# ends, the copy written;
# a launcher sent SIGTERM while setup runs under it leaves no child behind.
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
# shellcheck source=lib/composer.sh
. "$(dirname "$0")/lib/composer.sh"
needs_x python3
APP_SIGNAL=KILL
start_x
composer_sandbox
mkdir music
STATE=$WORK/state/lyrovane
COPY=$STATE/.unnamed.lvx

alive() { [ -d "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
gone() { ! alive "$APID"; }
whole() { cmp -s "$COPY" "$SRC/tests/golden/composer_melody.lvx"; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

start() {
    (cd music && PATH="$WORK/next:$PATH" exec "$BIN/lyrovane-composer" LVSUITE01 </dev/null >>"$WORK/out.txt" 2>>"$WORK/err.txt") &
    APID=$!
    W=$(window_of "$APID")
    [ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
    sleep 1
}
# ended WHAT STATUS: the composer is gone within 3 s, with that status.
ended() {
    local rc=0
    if wait_until 3 gone; then
        wait "$APID" || rc=$?
        if [ "$rc" = "$2" ]; then pass "$1: ended with $rc"; else fail "$1: exit status $rc, not $2"; fi
    else
        fail "$1: the composer still runs after 3 s"
        kill -9 "$APID" 2>/dev/null || true
    fi
    APID=
}

# SIGTERM while editing: the melody is kept, nothing is asked.
start
keys greater Right n Up Up n Up Up period r bar n 1 less F11
kill -TERM "$APID"
ended SIGTERM 143
if whole; then pass "SIGTERM: the copy holds the melody"; else fail "the copy: $(ls -la "$STATE" 2>&1)"; fi

# SIGTERM with the recovery question open: unanswered, the copy stays.
start
kill -TERM "$APID"
ended "SIGTERM at the recovery question" 143
if whole; then pass "the unanswered copy stays"; else fail "the copy after SIGTERM: $(ls -la "$STATE" 2>&1)"; fi

# SIGHUP after a change to the recovered music, which would wait up to
# 30 s for its copy: the signal keeps it now.
start
keys y n
sleep 1
before=$(size_of "$COPY")
keys n
kill -HUP "$APID"
ended SIGHUP 129
if [ "$(size_of "$COPY")" -gt "$before" ]; then
    pass "SIGHUP: the copy holds the last change"
else
    fail "SIGHUP: the copy lacks the last change ($before bytes)"
fi

# The close button still asks, the music kept before the question.
start
keys y
sleep 0.5
python3 "$SRC/tests/e2e/lib/wm_close.py" "$W"
sleep 1
if alive "$APID"; then pass "the close button asks"; else fail "the close button ended the composer"; fi

# The X server dies with the exit question open: the composer ends, the
# change made since the last copy kept.
keys n n
sleep 1
before=$(size_of "$COPY")
keys n Escape
sleep 0.5
kill -TERM "$XPID"
XPID=
if wait_until 3 gone; then
    pass "the composer ends with its X server"
else
    fail "the composer outlived its X server"
    kill -9 "$APID" 2>/dev/null || true
fi
wait "$APID" 2>/dev/null || true
APID=
if [ "$(size_of "$COPY")" -gt "$before" ]; then
    pass "the copy holds the note entered last"
else
    fail "the copy was not written when the display went ($before bytes)"
fi

# The launcher: setup runs under it as a child; SIGTERM ends both.
start_x
rm -f SOUND.CFG
unset BLASTER
LYROVANE_SUITE_LAYOUT=$WORK/layout.txt "$BIN/lyrovane-suite" </dev/null >>"$WORK/out.txt" 2>>"$WORK/err.txt" &
APID=$!
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no launcher window: $(cat err.txt)"; finish; }
sleep 1
keys s
child=
has_child() { child=$(ps -o pid= --ppid "$APID" | head -1 | tr -d ' '); [ -n "$child" ]; }
child_gone() { ! alive "$child"; }
wait_until 10 has_child || true
if [ -n "$child" ]; then
    kill -TERM "$APID"
    ended "the launcher under SIGTERM" 143
    if wait_until 3 child_gone; then
        pass "setup ended with the launcher"
    else
        fail "setup (pid $child) outlived the launcher"
        kill -9 "$child" 2>/dev/null || true
    fi
else
    fail "setup did not start under the launcher: $(cat err.txt)"
fi
finish
