#!/usr/bin/env bash
# E engraves while the composer goes on, under Xvfb with real keys and the
# real LilyPond behind a gate: a lilypond on the PATH that waits for the
# script's word before it becomes the real one, so the engraving lasts as
# long as the script needs. Meanwhile keys are taken (notes entered, a save),
# a second E starts nothing, and what is engraved is the score as it stood
# at E; the outcome is shown when it ends. Leaving during an engraving (Esc
# and Y, or SIGTERM) ends the lilypond and writes no file, whole or half.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
# shellcheck source=lib/composer.sh
. "$(dirname "$0")/lib/composer.sh"
needs_x musicxml2ly lilypond import convert compare
real_lilypond=$(command -v lilypond)
start_x
composer_sandbox
mkdir music gate snap tmp
export TMPDIR=$WORK/tmp

# Each engraving run appends its pid (which the exec keeps) to gate/pids;
# musicxml2ly's own look at the version passes at once.
cat >gate/lilypond <<EOF
#!/bin/sh
[ "\$1" = --version ] && exec "$real_lilypond" "\$@"
echo \$\$ >>"$WORK/gate/pids"
n=0
while [ ! -e "$WORK/gate/open" ] && [ \$n -lt 1200 ]; do sleep 0.05; n=\$((n + 1)); done
exec "$real_lilypond" "\$@"
EOF
chmod +x gate/lilypond
: >gate/pids

window_cleanup() {
    local pid
    while read -r pid; do kill -KILL "-$pid" 2>/dev/null || true; done <"$WORK/gate/pids"
}

alive() { [ -d "/proc/$APID" ] && [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" != Z ]; }
gone() { ! alive; }
starts() { wc -l <gate/pids; }
started() { [ "$(starts)" -ge "$1" ]; }
start() {
    (cd music && PATH="$WORK/gate:$WORK/next:$PATH" exec "$BIN/lyrovane-composer" LVSUITE01 </dev/null >>"$WORK/out.txt" 2>>"$WORK/err.txt") &
    APID=$!
    W=$(window_of "$APID")
    [ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
    sleep 1
}
# The band under the bass staff where the notices stand, right half, in
# the 960x720 window; white when nothing is said there.
band() {
    import -window "$W" shot.png 2>/dev/null || return 1
    convert shot.png -crop 480x100+480+425 +repage "$1"
}
blank() { [ "$(convert "$1" -format '%[fx:minima.r]' info:)" = 1 ]; }
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != 0 ]; }
said() { band "$1" && ! blank "$1"; }
# said_new SHOT OLD: something said, other than in OLD.
said_new() { said "$1" && differ "$1" "$2"; }

start
keys n Up n Up n
keys F2
sleep 0.4
keys m e l o d y Return
wait_until 10 test -s music/melody.lvx || { fail "F2 saved nothing"; finish; }
cp music/melody.lvx snap/melody.lvx

keys e
wait_until 60 started 1 || { fail "E started no lilypond: $(cat err.txt)"; finish; }
if wait_until 10 said engraving.png; then
    pass "the staff says the engraving runs"
else
    fail "nothing said while engraving"
fi

# While lilypond waits: two notes more and a save under another name.
keys n n F2
sleep 0.4
keys l a t e r Return
if wait_until 20 test -s music/later.lvx; then
    pass "keys are taken while engraving"
else
    fail "the keys waited for the engraving"
fi
if [ -s music/later.lvx ] && [ "$(stat -c %s music/later.lvx)" -gt "$(stat -c %s snap/melody.lvx)" ]; then
    pass "the notes typed meanwhile are in the score"
else
    fail "later.lvx does not hold the notes typed while engraving"
fi
keys e
if wait_until 10 said_new second.png engraving.png; then
    pass "a second E says one runs"
else
    fail "a second E said nothing new"
fi

touch gate/open
if wait_until 120 sh -c 'test -s music/melody.pdf && test -s music/melody.musicxml'; then
    pass "the engraving ends: melody.musicxml and melody.pdf"
else
    fail "no outputs: $(ls music) $(cat err.txt)"
fi
if wait_until 20 said_new now.png engraving.png && differ now.png second.png; then
    pass "the outcome is shown"
else
    fail "no outcome on the staff"
fi
"$BIN/lyrovane-score" snap/melody.lvx --musicxml at_e.musicxml
if cmp -s at_e.musicxml music/melody.musicxml; then
    pass "the score engraved is the one at E"
else
    fail "the MusicXML is not the score as it stood at E"
fi
if [ ! -e music/later.pdf ] && [ ! -e music/later.musicxml ]; then
    pass "written under the name E was pressed with"
else
    fail "the outputs went to the later name"
fi
keys Escape
sleep 0.5
keys y
wait_until 10 gone || fail "the composer did not end"
APID=
if [ "$(starts)" = 1 ]; then pass "one lilypond for two E"; else fail "$(starts) lilypond starts for one engraving"; fi

# Leaving while lilypond runs, by the question and by a quit signal.
for how in question signal; do
    rm -f gate/open music/melody.pdf music/melody.musicxml
    before=$(starts)
    start
    keys F3
    sleep 0.4
    keys Return
    sleep 0.5
    keys e
    wait_until 60 started $((before + 1)) || { fail "$how: E started no lilypond"; continue; }
    lily=$(tail -n 1 gate/pids)
    if [ "$how" = question ]; then
        keys Escape
        sleep 0.5
        keys y
    else
        kill -TERM "$APID"
    fi
    if wait_until 20 gone; then pass "$how: the composer ends during the engraving"; else fail "$how: the composer did not end"; fi
    APID=
    if wait_until 10 sh -c "! kill -0 $lily 2>/dev/null"; then
        pass "$how: no lilypond left"
    else
        fail "$how: lilypond $lily still runs"
    fi
    left=$(find music tmp -mindepth 1 -not -name '*.lvx' -not -name '*.mus')
    if [ -z "$left" ]; then pass "$how: no file written, none half"; else fail "$how: left $left"; fi
done
finish
