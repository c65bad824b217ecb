#!/usr/bin/env bash
# composer in a real window under Xvfb, driven by real key events: notes go
# in, F6 plays them through the emulated card, F2 saves the score and the
# compiled track, the exit question hands over to ZORB.EXE with the token.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x numlockx import convert
start_x
export LYROVANE_SCALE=3
export BLASTER="A220 I7 D1 T1" SDL_AUDIODRIVER=dummy
# Recovery copies of our own, never in the home directory.
export XDG_STATE_HOME=$WORK/state
unset LYROVANE_CARD LYROVANE_OPL

cd "$WORK"
mkdir next
cat > next/ZORB.EXE <<'SH'
#!/bin/sh
printf '%s|' "$(basename "$0")" "$@" > "$ZORB_LOG"
SH
chmod +x next/ZORB.EXE
export ZORB_LOG=$WORK/zorb.log LYROVANE_TRACE=$WORK/composer.trace

alive() { [ -d /proc/$APID ] && [ "$(awk '{print $3}' /proc/$APID/stat 2>/dev/null)" != Z ]; }
px() { convert shot.png -crop 1x1+"$1"+"$2" txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }

out=$("$BIN/lyrovane-composer" 2>&1; echo "rc=$?")
if [ "$out" = $'This is not a stand alone program.\nrc=1' ]; then
    pass "no token: the message, status 1"
else
    fail "no token: [$out]"
fi

PATH="$WORK/next:$PATH" "$BIN/lyrovane-composer" LVSUITE01 </dev/null >out.txt 2>err.txt &
APID=$!
W=$(window_of "$APID")
if [ -n "$W" ]; then pass "a window opened"; else fail "no window: $(cat err.txt)"; finish; fi
sleep 1

# The staff screen: white, staff lines black (row 42 of 200 is row 151 of 720).
import -window "$W" shot.png 2>/dev/null || true
if [ "$(px 600 450)" = "#FFFFFF" ]; then pass "white screen"; else fail "background $(px 600 450)"; fi
if [ "$(px 600 $(( 42 * 18 / 5 + 1 )))" = "#000000" ]; then
    pass "a staff line"
else
    fail "staff line $(px 600 $(( 42 * 18 / 5 + 1 )))"
fi

# A melody: |: C E G. rest | chord :|
keys greater Right n Up Up n Up Up period r bar n 1 less F11
sleep 0.5
# At the start position nothing blinks: the screen is the one in docs/.
import -window "$W" shot.png 2>/dev/null || true
# LYROVANE_GOLDEN_OUT=docs: the picture this build draws, to be looked at.
if [ -n "${LYROVANE_GOLDEN_OUT:-}" ]; then cp shot.png "$LYROVANE_GOLDEN_OUT/composer.png"; fi
diff=$(compare -metric AE shot.png "$SRC/docs/composer.png" null: 2>&1 || true)
if [ "$diff" = 0 ]; then
    pass "the staff is drawn as docs/composer.png shows it"
else
    fail "staff screenshot differs in $diff pixels"
fi
# Slots from x 105 (90 for the start position): the ledger line of the C at
# 135 on row 72, where no staff line runs; the bar line at 255.
X() { echo $(( $1 * 3 + 1 )); }
Y() { echo $(( $1 * 18 / 5 + 1 )); }
if [ "$(px "$(X 130)" "$(Y 72)")" = "#000000" ]; then
    pass "the C's ledger line, left of its head"
else
    fail "ledger line $(px "$(X 130)" "$(Y 72)")"
fi
if [ "$(px "$(X 300)" "$(Y 72)")" = "#FFFFFF" ]; then
    pass "no line on row 72 elsewhere"
else
    fail "row 72 $(px "$(X 300)" "$(Y 72)")"
fi
bar=$(px "$(X 255)" "$(Y 60)")
if [ -n "$bar" ] && [ "$bar" != "#FFFFFF" ] && [ "$bar" != "#000000" ]; then
    pass "the bar line in the notes' colour"
else
    fail "bar line $bar"
fi

keys F6
if wait_until 5 grep -q ' on 14 71 255' composer.trace; then
    pass "F6 plays the melody on channel 14"
else
    fail "no chord played: $(tail -3 composer.trace 2>/dev/null)"
fi
for n in 60 64 67 62; do grep -q " on 14 $n 255" composer.trace || fail "note $n was not played"; done
keys F7
sleep 0.5
n=$(grep -c ' on ' composer.trace)
sleep 1
if [ "$(grep -c ' on ' composer.trace)" = "$n" ]; then pass "F7 stops"; else fail "still playing after F7"; fi

# F2 under a typed name, both files as expected.
keys F2
sleep 0.4
keys m e l o d y Return
wait_until 5 test -s melody.mus || true
if cmp -s melody.lvx "$SRC/tests/golden/composer_melody.lvx"; then
    pass "F2: melody.lvx"
else
    fail "melody.lvx differs"
fi
if cmp -s melody.mus "$SRC/tests/golden/composer_melody.mus"; then
    pass "F2: melody.mus, the repeat written out"
else
    fail "melody.mus differs"
fi
if "$BIN/lyrovane-render" melody.mus -o melody.wav --seconds 5 >/dev/null 2>&1; then
    pass "the compiled track renders"
else
    fail "melody.mus does not render"
fi
# Again under the same name: the overwrite question, yes.
# An old time as a count of seconds, the same in every time zone.
old=946684800
touch -d "@$old" melody.lvx
keys F2
sleep 0.4
keys m e l o d y Return
sleep 0.4
keys y
sleep 0.5
if [ "$(stat -c %Y melody.lvx)" -gt "$old" ]; then pass "overwritten after yes"; else fail "not overwritten"; fi
cmp -s melody.lvx "$SRC/tests/golden/composer_melody.lvx" || fail "melody.lvx changed on overwrite"

# F10 clears (saved: no question), F3 loads it back, F2 saves it again alike.
keys F10 F3
sleep 0.5
keys Return
sleep 0.3
keys F2
sleep 0.4
keys a g a i n Return
wait_until 5 test -s again.mus || true
if cmp -s again.lvx melody.lvx && cmp -s again.mus melody.mus; then
    pass "F3 loaded it back whole"
else
    fail "the loaded score saves differently"
fi

# Undo and redo: two notes in, both undone, one redone and undone again:
# the music is the loaded one; a redo then brings the first note back.
keys n n ctrl+z ctrl+z ctrl+y ctrl+z F2
sleep 0.4
keys u n d o n e Return
wait_until 5 test -s undone.lvx || true
if cmp -s undone.lvx melody.lvx && cmp -s undone.mus melody.mus; then
    pass "Ctrl+Z, Ctrl+Y: back to the loaded music"
else
    fail "undone.lvx differs from melody.lvx"
fi
keys ctrl+y F2
sleep 0.4
keys r e d o n e Return
wait_until 5 test -s redone.lvx || true
# The note (middle C, a quarter) at the start of the stream, after the key
# table (256 bytes) and the track table (36).
{ head -c 292 melody.lvx; printf '\074\001\010'; tail -c +293 melody.lvx; } > want.lvx
if cmp -s redone.lvx want.lvx; then
    pass "Ctrl+Y: the note back where it was"
else
    fail "redone.lvx is not melody.lvx with the note"
fi

# Leave: the question, Y, and ZORB.EXE with the token.
keys Escape
sleep 0.5
keys y
for _ in $(seq 50); do alive || break; sleep 0.1; done
if alive; then fail "composer did not end"; else pass "Esc, Y ends the editor"; fi
if [ "$(cat zorb.log 2>/dev/null)" = "ZORB.EXE|LVSUITE01|" ]; then
    pass "ZORB.EXE took over with the token"
else
    fail "ZORB.EXE: [$(cat zorb.log 2>/dev/null)] $(cat err.txt)"
fi
APID=
finish
