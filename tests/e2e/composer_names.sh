#!/usr/bin/env bash
# File names in the composer as a user meets them under Xvfb: the load picker
# opens the file it lists (songbook1 is not songbook, a long name and one
# with a space open too), a typed é is saved as UTF-8, an empty name is
# refused with the dialog left open, Tab is no character of a name.
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
# shellcheck source=lib/composer.sh
. "$(dirname "$0")/lib/composer.sh"
needs_x numlockx xmodmap python3
APP_SIGNAL=KILL
start_x
# é on a key of its own before the program starts: a key xdotool maps on the
# fly reaches SDL only once it has seen the new keymap.
xmodmap -e "keycode 250 = eacute Eacute"
composer_sandbox
mkdir music

# Scores of one quarter note each, told apart by the pitch.
python3 - <<'PY'
import struct
def score(name, pitch):
    table = struct.pack("<HHh", 36, 14, 255).ljust(36, b"\0")
    open("music/" + name, "wb").write(bytes(256) + table + bytes([pitch, 1, 8, 2]))
for name, pitch in [("songbook.lvx", 61), ("songbook1.lvx", 62), ("longname12345.lvx", 63), ("my song.lvx", 64)]:
    score(name, pitch)
PY

alive() { [ -d "/proc/$APID" ] && [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" != Z ]; }
gone() { ! alive; }
KEY_GAP=0.25
pitch_of() { od -An -t u1 -j 292 -N 1 "music/$1" 2>/dev/null | tr -d ' '; }

(cd music && PATH="$WORK/next:$PATH" exec "$BIN/lyrovane-composer" LVSUITE01 </dev/null >"$WORK/out.txt" 2>"$WORK/err.txt") &
APID=$!
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
sleep 1

# The list, sorted by bytes: longname12345, my song, songbook, songbook1,
# and the scores saved meanwhile. Each is loaded with F3 and saved under a
# typed name with F2.
load_and_save() { # DOWNS NAME
    keys F3
    sleep 0.4
    local i
    for ((i = 0; i < $1; i++)); do keys Down; done
    keys Return
    sleep 0.3
    keys F2
    sleep 0.4
    # One key a character of the name.
    # shellcheck disable=SC2046,SC2001 # the name's characters are the words
    keys $(sed 's/./& /g' <<<"$2") Return
    wait_until 5 test -s "music/$2.lvx" || true
}
load_and_save 3 fourth
if [ "$(pitch_of fourth.lvx)" = 62 ]; then
    pass "songbook1 opens songbook1.lvx"
else
    fail "songbook1 gave pitch $(pitch_of fourth.lvx)"
fi
# fourth, longname12345, ...
load_and_save 1 first
if [ "$(pitch_of first.lvx)" = 63 ]; then
    pass "a 13-character name opens its file"
else
    fail "longname12345: pitch $(pitch_of first.lvx)"
fi
# first, fourth, longname12345, my song, ...
load_and_save 3 second
if [ "$(pitch_of second.lvx)" = 64 ]; then
    pass "\"my song\" opens my song.lvx"
else
    fail "my song: pitch $(pitch_of second.lvx)"
fi

# A typed é is saved in UTF-8; Tab is taken back; Enter on nothing stays.
keys F2
sleep 0.4
keys Return
sleep 0.3
keys c a f eacute Tab Return
if wait_until 5 test -s "music/café.lvx"; then
    pass "é typed, café.lvx (UTF-8) saved"
else
    fail "files: $(find music -mindepth 1 -maxdepth 1 -printf '%f\n' | od -c | head -5)"
fi
if [ ! -e music/.lvx ] && [ ! -e music/.mus ]; then
    pass "the empty name saved nothing"
else
    fail "hidden .lvx or .mus saved"
fi
if ! find music -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -qv '^\(songbook1\?\|longname12345\|my song\|fourth\|first\|second\|café\)\.\(lvx\|mus\)$'; then
    pass "no other file"
else
    fail "other files: $(ls music)"
fi

keys Escape
sleep 0.5
keys y
if wait_until 5 gone; then
    pass "the editor ends"
else
    fail "the composer did not end"
fi
APID=
finish
