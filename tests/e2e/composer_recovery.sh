#!/usr/bin/env bash
# The recovery copy as a user meets it: the composer is sent SIGTERM in
# the middle of editing under Xvfb (the copy is written at once, and it
# ends without asking), started again, offers "Recover unsaved
# music? Y or N", Y brings the music back, and F2 saves what was entered
# before the kill. Answered N, the copy is gone; the user's directory never
# holds a copy.
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
# shellcheck source=lib/composer.sh
. "$(dirname "$0")/lib/composer.sh"
needs_x numlockx import convert
APP_SIGNAL=KILL
start_x
composer_sandbox
mkdir music
STATE=$WORK/state/lyrovane

alive() { [ -d "/proc/$APID" ] && [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" != Z ]; }
gone() { ! alive; }
px() { convert shot.png -crop 1x1+"$1"+"$2" txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }

start() {
    (cd music && PATH="$WORK/next:$PATH" exec "$BIN/lyrovane-composer" LVSUITE01 </dev/null >>"$WORK/out.txt" 2>>"$WORK/err.txt") &
    APID=$!
    W=$(window_of "$APID")
    [ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
    sleep 1
}
# The copy holds the whole melody (the score file F2 writes for it).
whole() { cmp -s "$STATE/.unnamed.lvx" "$SRC/tests/golden/composer_melody.lvx"; }

# The melody of composer_window.sh, whose saved score is in tests/golden.
start
keys greater Right n Up Up n Up Up period r bar n 1 less F11
# The first change is kept at once, the rest at most 30 s later; a SIGTERM
# (a logout, with a kill behind it) keeps them and ends the editor.
kill -TERM "$APID"
if wait_until 5 whole; then
    pass "SIGTERM: the copy holds the melody at once"
else
    fail "the copy: $(ls -la "$STATE" 2>&1)"
fi
if wait_until 5 gone; then pass "SIGTERM ends the editor without asking"; else fail "SIGTERM left the editor asking"; fi
if [ "$(stat -c %a "$STATE")" = 700 ]; then
    pass "$STATE is 0700"
else
    fail "mode $(stat -c %a "$STATE")"
fi
# A kill behind it would find nothing left to end.
kill -9 "$APID" 2>/dev/null || true
wait_until 5 gone || fail "the composer outlived SIGKILL"
APID=

# Again: the question, in the dialogs' style (white lines on the stars).
start
import -window "$W" shot.png 2>/dev/null || true
# The staff screen is white there (composer_window.sh), a dialog dark.
if [ "$(px 600 450)" != "#FFFFFF" ]; then
    pass "a dialog, not the staff, comes first"
else
    fail "the staff came first"
fi
keys y
sleep 0.5
keys F2
sleep 0.4
keys m e l o d y Return
wait_until 5 test -s music/melody.lvx || true
if cmp -s music/melody.lvx "$SRC/tests/golden/composer_melody.lvx"; then
    pass "Y, F2: the music entered before the kill"
else
    fail "melody.lvx differs from the music entered"
fi
if cmp -s music/melody.mus "$SRC/tests/golden/composer_melody.mus"; then
    pass "and its compiled track"
else
    fail "melody.mus differs"
fi
if wait_until 3 test ! -e "$STATE/.unnamed.lvx"; then
    pass "saved: the copy is gone"
else
    fail "the copy is still there"
fi
# Edited again under its name, then killed: the copy is named after it
# (30 s after the last copy was written, at the latest).
keys n
if wait_until 40 test -s "$STATE/melody.lvx"; then
    pass "a copy named after the score"
else
    fail "no melody.lvx copy: $(ls -a "$STATE")"
fi
kill -9 "$APID"
wait_until 5 gone || true
APID=

# N: the copy goes, the start score stays.
start
keys n
sleep 0.3
if wait_until 3 test ! -e "$STATE/melody.lvx"; then
    pass "N removes the copy"
else
    fail "the copy stayed after N"
fi
keys Escape
sleep 0.5
keys y
if wait_until 5 gone; then
    pass "and the editor ends as usual"
else
    fail "the composer did not end"
fi
APID=
if ! find music -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -qv '^melody\.\(lvx\|mus\)$'; then
    pass "no copy among the user's files"
else
    fail "the music directory holds: $(ls music)"
fi
if ! find "$STATE" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -qv '^lock$'; then
    pass "nothing left in $STATE"
else
    fail "left: $(ls -a "$STATE")"
fi
finish
