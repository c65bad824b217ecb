#!/usr/bin/env bash
# E in the composer under Xvfb: the current score as MusicXML (the bytes
# lyrovane-score writes for it) and engraved as a PDF, beside its file; a
# score with no name, or no LilyPond, writes nothing and the editor goes on.
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x pdfinfo musicxml2ly lilypond
start_x
export LYROVANE_SCALE=2
export BLASTER="A220 I7 D1 T1" SDL_AUDIODRIVER=dummy XDG_STATE_HOME=$WORK/state
unset LYROVANE_CARD LYROVANE_OPL

cd "$WORK"
mkdir next music
printf '#!/bin/sh\nexit 0\n' >next/ZORB.EXE
chmod +x next/ZORB.EXE

alive() { [ -d "/proc/$APID" ] && [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" != Z ]; }
gone() { ! alive; }
start() { # PATH
    (cd music && PATH="$1" exec "$BIN/lyrovane-composer" LVSUITE01 </dev/null >>"$WORK/out.txt" 2>>"$WORK/err.txt") &
    APID=$!
    W=$(window_of "$APID")
    [ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
    sleep 1
}
quit() {
    keys Escape
    sleep 0.5
    keys y
    wait_until 10 gone || fail "the composer did not end"
    APID=
}
shared() { [ -s music/melody.pdf ] && [ -s music/melody.musicxml ]; }

start "$WORK/next:$PATH"
keys greater Right n Up Up n Up Up period r bar n 1 less F11
# No name yet: nothing to put beside.
keys e
sleep 1
if [ -z "$(ls music)" ] && alive; then pass "no name: nothing written"; else fail "no name: $(ls music)"; fi
keys F2
sleep 0.4
keys m e l o d y Return
wait_until 5 test -s music/melody.lvx || fail "F2 saved nothing"
keys e
sleep 0.3
import -window "$W" engraving.png 2>/dev/null || true
if wait_until 120 shared; then pass "E writes melody.musicxml and melody.pdf"; else fail "E: $(ls music) $(cat err.txt)"; fi
pages=$(pdfinfo music/melody.pdf 2>/dev/null | sed -n 's/^Pages: *//p' || true)
if [ "${pages:-0}" -ge 1 ]; then pass "a PDF of $pages page(s)"; else fail "pdfinfo reads no pages"; fi
"$BIN/lyrovane-score" music/melody.lvx --musicxml tool.musicxml
if cmp -s tool.musicxml music/melody.musicxml; then pass "the MusicXML lyrovane-score writes"; else fail "the MusicXML differs from the tool's"; fi
left=$(find music -mindepth 1 -not -name 'melody.*')
if [ -z "$left" ]; then pass "nothing else left"; else fail "left behind: $left"; fi
# The editor goes on: a note more, E again, the files follow it.
old=$(md5sum <music/melody.musicxml)
keys n
keys e
if wait_until 120 sh -c "[ \"\$(md5sum <music/melody.musicxml)\" != '$old' ]"; then pass "E again: the edited score"; else fail "E again wrote the old score"; fi
quit

# LilyPond missing: the one line, and no file.
rm -f music/melody.pdf music/melody.musicxml
: >err.txt
start "$WORK/next"
keys F3
sleep 0.4
keys m e l o d y Return
sleep 0.5
keys e
if wait_until 10 grep -q "needs LilyPond (musicxml2ly and lilypond): not found" err.txt; then pass "no LilyPond: said"; else fail "no LilyPond: $(cat err.txt)"; fi
if [ ! -e music/melody.pdf ] && [ ! -e music/melody.musicxml ] && alive; then pass "no LilyPond: nothing written"; else fail "no LilyPond: $(ls music)"; fi
quit
finish
