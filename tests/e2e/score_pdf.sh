#!/usr/bin/env bash
# lyrovane-score --pdf: a score engraved by LilyPond as a PDF poppler reads,
# with what lilypond was given (key, time, repeats, beams) looked at through
# a wrapper on the PATH; LilyPond missing or failing writes nothing.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
S=$BIN/lyrovane-score
PY=/usr/bin/python3
for t in musicxml2ly lilypond pdfinfo pdftotext; do
    command -v "$t" >/dev/null || { fail "$t is not installed (make installs it)"; finish; }
done
LILY=$(command -v lilypond) TO_LY=$(command -v musicxml2ly)

# The wrapper keeps each .ly it is given, then runs the real lilypond.
mkdir -p "$WORK/wrap" "$WORK/tmp"
cat >"$WORK/wrap/lilypond" <<EOF
#!/bin/sh
for a in "\$@"; do case "\$a" in *.ly) cp "\$a" "$WORK/given.ly" ;; esac; done
exec "$LILY" "\$@"
EOF
chmod +x "$WORK/wrap/lilypond"
ln -s "$TO_LY" "$WORK/wrap/musicxml2ly"

# A score in B flat, no common bar, a repeat played three times.
$PY - "$WORK/flat.lvx" <<'PYEOF'
import struct, sys
key = [0] * 128
for cls in (11, 4):
    for q in range(cls, 128, 12):
        if q > 0:
            key[q] = -1
stream = bytes([6, 70, 1, 12, 74, 1, 4, 4, 63, 67, 55, 1, 16, 5, 5, 1, 8, 4,
                48, 1, 5, 60, 64, 1, 3, 4, 1, 2, 66, 1, 6, 6, 58, 1, 24, 5, 43, 50, 1, 32, 2])
table = struct.pack("<HHh", 36, 14, 255) + bytes(30)
open(sys.argv[1], "wb").write(struct.pack("<128h", *key) + table + stream)
PYEOF
cp "$SRC/assets/example.lvx" "$WORK/example.lvx"

# score | what the .ly must hold (grep -E patterns, one a line)
while IFS='|' read -r name wanted; do
    rm -f "$WORK/given.ly"
    if ! TMPDIR=$WORK/tmp PATH="$WORK/wrap:$PATH" "$S" "$WORK/$name.lvx" --pdf "$WORK/$name.pdf" 2>"$WORK/err"; then
        fail "$name: --pdf failed: $(cat "$WORK/err")"
        continue
    fi
    pages=$(pdfinfo "$WORK/$name.pdf" 2>/dev/null | sed -n 's/^Pages: *//p' || true)
    if [ "${pages:-0}" -ge 1 ]; then pass "$name: a PDF of $pages page(s)"; else fail "$name: pdfinfo reads no pages"; fi
    if pdftotext "$WORK/$name.pdf" - | grep -q "$name"; then pass "$name: the title in the PDF's text"; else fail "$name: no title in the PDF"; fi
    for w in $wanted; do
        if grep -Eq -- "${w//_/ }" "$WORK/given.ly"; then pass "$name: lilypond given '${w//_/ }'"; else fail "$name: no '${w//_/ }' in the .ly"; fi
    done
    # Beams as LilyPond sets them (musicxml2ly turns them off when the
    # MusicXML has none); a decimal tempo stops lilypond's parser.
    if grep -q 'autoBeaming = ##f' "$WORK/given.ly"; then fail "$name: beaming turned off"; else pass "$name: beamed"; fi
    if grep -Eq '\\tempo 4 = [0-9]+\.' "$WORK/given.ly"; then fail "$name: a decimal tempo"; else pass "$name: whole tempo"; fi
    # The lower staff's notes in a voice of its own on the bass staff, not
    # moved there from the melody's voice.
    if grep -q 'change Staff' "$WORK/given.ly"; then
        fail "$name: the .ly changes staff: $(grep -m1 'change Staff' "$WORK/given.ly")"
    elif bass=$(awk '/^PartPOneVoiceTwo/,/}$/' "$WORK/given.ly") && grep -q 'clef "bass"' <<<"$bass" &&
        sed -E 's/\\key [a-g]+//g' <<<"$bass" | grep -Eq "[ <][a-g](is|es)?[,']*[0-9>]"; then
        pass "$name: the lower staff's notes in a bass voice of their own"
    else
        fail "$name: no notes in a bass voice"
    fi
done <<'EOF'
example|\\key_g_\\major \\time_3/4 \\repeat_volta_2
flat|\\key_bes_\\major \\repeat_volta_3
EOF
if [ -z "$(ls -A "$WORK/tmp")" ]; then pass "no temporary directory left"; else fail "left in TMPDIR: $(ls "$WORK/tmp")"; fi

# --pdf with --musicxml: both written.
"$S" "$WORK/example.lvx" --pdf "$WORK/both.pdf" --musicxml "$WORK/both.musicxml" 2>"$WORK/err" || true
if [ -s "$WORK/both.musicxml" ] && pdfinfo "$WORK/both.pdf" >/dev/null 2>&1; then pass "--pdf with --musicxml"; else fail "--pdf with --musicxml"; fi

# LilyPond missing, or failing: one line, exit 1, no output touched (an old
# file keeps its bytes, a new name stays free). case | PATH | the line
mkdir -p "$WORK/none" "$WORK/half" "$WORK/bad"
ln -s "$TO_LY" "$WORK/half/musicxml2ly"
ln -s "$TO_LY" "$WORK/bad/musicxml2ly"
printf '#!/bin/sh\necho "GNU LilyPond 2.24"\necho "score.ly:3:1: error: syntax error, unexpected end of input"\nexit 1\n' >"$WORK/bad/lilypond"
chmod +x "$WORK/bad/lilypond"
missing="lyrovane-score: --pdf needs LilyPond (musicxml2ly and lilypond): not found"
while IFS='|' read -r what dir line; do
    echo old >"$WORK/old.pdf"
    rm -f "$WORK/new.pdf" "$WORK/new.musicxml"
    rc=0
    TMPDIR=$WORK/tmp PATH="$WORK/$dir" "$S" "$WORK/example.lvx" --pdf "$WORK/old.pdf" 2>"$WORK/err1" || rc=$?
    rc2=0
    TMPDIR=$WORK/tmp PATH="$WORK/$dir" "$S" "$WORK/example.lvx" --pdf "$WORK/new.pdf" --musicxml "$WORK/new.musicxml" 2>"$WORK/err2" || rc2=$?
    if [ "$rc" = 1 ] && [ "$rc2" = 1 ] && [ "$(cat "$WORK/err1")" = "$line" ] && [ "$(wc -l <"$WORK/err2")" = 1 ]; then
        pass "$what: exit 1 and the one line"
    else
        fail "$what: exit $rc/$rc2, said '$(cat "$WORK/err1")'"
    fi
    if [ "$(cat "$WORK/old.pdf")" = old ] && [ ! -e "$WORK/new.pdf" ] && [ ! -e "$WORK/new.musicxml" ]; then
        pass "$what: nothing written"
    else
        fail "$what: an output was written"
    fi
done <<EOF
no LilyPond|none|$missing
musicxml2ly alone|half|$missing
lilypond failing|bad|lyrovane-score: cannot write $WORK/old.pdf: lilypond: score.ly:3:1: error: syntax error, unexpected end of input
EOF
if [ -z "$(ls -A "$WORK/tmp")" ]; then pass "no temporary directory left after a failure"; else fail "left in TMPDIR: $(ls "$WORK/tmp")"; fi
finish
