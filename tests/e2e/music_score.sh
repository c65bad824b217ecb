#!/usr/bin/env bash
# lyrovane-score as a user meets it: scores to MusicXML read by MuseScore 3
# and by LilyPond's musicxml2ly (the MIDI each writes holds our notes on our
# onsets), to MIDI, back from MusicXML and
# compressed .mxl to the same .mus bytes; bad input.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
S=$BIN/lyrovane-score
PY=/usr/bin/python3
CHECK="$SRC/tests/e2e/lib/midi_check.py"
mkdir -p "${LYROVANE_TMP:-/tmp}"
command -v mscore3 >/dev/null || { fail "musescore3 is not installed (make installs it)"; finish; }
command -v musicxml2ly >/dev/null || { fail "lilypond is not installed (make installs it)"; finish; }
$PY -c 'import mido' || { fail "python3-mido is not installed (make installs it)"; finish; }
mscore() { QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" timeout 60 mscore3 -o "$@" >"$WORK/ms.log" 2>&1; }
# LilyPond, the second reader: musicxml2ly's MIDI score (repeats unfolded)
# through lilypond, MIDI only. musicxml2ly copies the playback tempo into the
# \midi block as written, and LilyPond's parser takes no decimal there: that
# one number is cut to its whole part (the check counts in note values).
lily() { # MUSICXML OUT-BASENAME
    timeout 60 musicxml2ly --midi -o "$2.ly" "$1" >"$WORK/ly.log" 2>&1 &&
        sed -i -E 's/(\\midi \{\\tempo 4 = [0-9]+)\.[0-9]+/\1/' "$2.ly" &&
        (cd "$WORK" && timeout 120 lilypond --loglevel=ERROR -dno-print-pages -o "$2" "$2.ly") >>"$WORK/ly.log" 2>&1
}

# A reader turned score $1 into MIDI $3 (its log $4) with the command that
# follows: our notes on our onsets.
plays_ours() { # SCORE READER MIDI LOG COMMAND...
    local n=$1 reader=$2 midi=$3 log=$4 out
    shift 4
    if ! "$@"; then
        fail "$n: $reader could not read it: $(tail -3 "$log")"
    elif out=$($PY "$CHECK" same "$WORK/$n.mid" "$midi"); then
        pass "$n: $reader plays $out"
    else
        fail "$n ($reader): $out"
    fi
}

# Scores: the example (repeats, 3/4, a key the bars agree on) and one built
# here with dotted values, ties (a duration of 5), chords across both staves,
# flats in the key, a double repeat end and bars that do not agree.
cp "$SRC/assets/example.lvx" "$WORK/example.lvx"
$PY - "$WORK/mixed.lvx" <<'PYEOF'
import struct, sys
key = [0] * 128
for cls in (11, 4):  # B and E flat, every octave as the composer sets them
    for q in range(cls, 128, 12):
        if q > 0:
            key[q] = -1
stream = bytes([6, 70, 1, 12, 74, 1, 4, 4, 63, 67, 55, 1, 16, 5, 5, 1, 8, 4,
                48, 1, 5, 60, 64, 1, 3, 4, 1, 2, 66, 1, 6, 6, 58, 1, 24, 5, 43, 50, 1, 32, 2])
table = struct.pack("<HHh", 36, 14, 255) + bytes(30)
open(sys.argv[1], "wb").write(struct.pack("<128h", *key) + table + stream)
PYEOF
for n in example mixed; do
    "$S" "$WORK/$n.lvx" --musicxml "$WORK/$n.musicxml" --midi "$WORK/$n.mid" --mus "$WORK/$n.mus"
    # MuseScore and LilyPond read it; the MIDI each writes holds our .mus's
    # notes on its onsets.
    plays_ours "$n" MuseScore "$WORK/$n-ms.mid" "$WORK/ms.log" mscore "$WORK/$n-ms.mid" "$WORK/$n.musicxml"
    plays_ours "$n" LilyPond "$WORK/$n-ly.midi" "$WORK/ly.log" lily "$WORK/$n.musicxml" "$WORK/$n-ly"
    # Our MIDI of the score is what the driver is told playing the .mus.
    "$BIN/lyrovane-render" "$WORK/$n.mus" -o "$WORK/$n.wav" --trace "$WORK/$n.trace"
    if out=$($PY "$CHECK" render "$WORK/$n.mid" "$WORK/$n.trace"); then
        pass "$n --midi: $out"
    else
        fail "$n --midi: $out"
    fi
    # Back from MusicXML: the same compiled track.
    "$S" "$WORK/$n.musicxml" -o "$WORK/$n-back.lvx" --mus "$WORK/$n-back.mus" 2>"$WORK/$n.sum"
    if cmp -s "$WORK/$n.mus" "$WORK/$n-back.mus"; then
        pass "$n: round trip gives the same .mus"
    else
        fail "$n: round trip differs"
    fi
    # MuseScore's own MusicXML of our score comes back to the same .mus too,
    # but for the order of a chord's pitches (MuseScore writes them upwards).
    if mscore "$WORK/$n-ms.musicxml" "$WORK/$n.musicxml"; then
        "$S" "$WORK/$n-ms.musicxml" -o "$WORK/$n-ms.lvx" --mus "$WORK/$n-ms.mus" 2>/dev/null
        if $PY - "$WORK/$n.mus" "$WORK/$n-ms.mus" <<'PYEOF'; then
import sys
def chords(path):
    b, out, cur, i = open(path, "rb").read()[36:], [], [], 0
    while b[i] != 2:
        if b[i] == 1:
            out.append((tuple(sorted(cur)), b[i + 1])); cur = []; i += 2
        else:
            cur.append(b[i]); i += 1
    return out
sys.exit(chords(sys.argv[1]) != chords(sys.argv[2]))
PYEOF
            pass "$n: through MuseScore's MusicXML, the same .mus"
        else
            fail "$n: MuseScore's MusicXML gives another .mus"
        fi
    else
        fail "$n: mscore3 could not write MusicXML"
    fi
done
if grep -q "<time><beats>3</beats><beat-type>4</beat-type></time>" "$WORK/example.musicxml"; then
    pass "3/4 from the bar lines"
else
    fail "no 3/4"
fi
if ! grep -q "<time>" "$WORK/mixed.musicxml"; then
    pass "no time signature where the bars disagree"
else
    fail "mixed has a time signature"
fi
if grep -q "<fifths>-2</fifths>" "$WORK/mixed.musicxml"; then
    pass "B and E flat: fifths -2"
else
    fail "no fifths -2"
fi
if grep -q 'times="3"' "$WORK/mixed.musicxml" && grep -q '<repeat direction="forward"/>' "$WORK/mixed.musicxml"; then
    pass "repeat bar lines"
else
    fail "repeats"
fi
if grep -q '<tie type="start"/>' "$WORK/mixed.musicxml"; then pass "a tie for the duration 5"; else fail "no tie"; fi
if grep -q '<step>F</step><alter>1</alter>' "$WORK/mixed.musicxml" && grep -q '<accidental>sharp</accidental>' "$WORK/mixed.musicxml"; then
    pass "F sharp spelt as the composer spells it"
else
    fail "F sharp spelling"
fi
"$S" "$WORK/mixed.lvx" --musicxml "$WORK/flats.musicxml" --flats
if grep -q '<step>G</step><alter>-1</alter>' "$WORK/flats.musicxml"; then
    pass "--flats spells it G flat"
else
    fail "--flats"
fi
if grep -q "<staff>2</staff>" "$WORK/mixed.musicxml"; then
    pass "low notes on the bass staff"
else
    fail "no bass staff notes"
fi

# As MuseScore reads our MusicXML (its own MusicXML of it): each staff in a
# voice of its own, a chord's low notes on the bass staff, the beams we
# wrote, and a whole metronome mark.
staves_check() { # OURS MUSESCORE
    $PY - "$1" "$2" <<'PYEOF'
import sys, xml.etree.ElementTree as ET
STEP = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
def notes(path):
    out = []
    for n in ET.parse(path).getroot().iter("note"):
        p = n.find("pitch")
        midi = None if p is None else 12 * (int(p.findtext("octave")) + 1) + STEP[p.findtext("step")] + int(float(p.findtext("alter") or 0))
        out.append((n.findtext("staff") or "1", n.findtext("voice") or "1", midi, n.findtext("beam[@number='1']")))
    return out
ours, theirs = notes(sys.argv[1]), notes(sys.argv[2])
voices = {s: {v for st, v, _, _ in theirs if st == s} for s in ("1", "2")}
if voices["1"] & voices["2"]:
    sys.exit("a voice on both staves: %s" % voices)
wrong = [(m, s) for s, _, m, _ in theirs if m is not None and (m < 60) != (s == "2")]
if wrong:
    sys.exit("notes on the wrong staff (pitch, staff): %s" % wrong[:5])
beams = lambda ns, s: [(m, b) for st, _, m, b in ns if st == s and m is not None]
for s in ("1", "2"):
    if beams(ours, s) != beams(theirs, s):
        sys.exit("staff %s: beams %s, MuseScore's %s" % (s, beams(ours, s)[:8], beams(theirs, s)[:8]))
if not any(b for _, _, _, b in ours):
    sys.exit("no beams written")
print("%d notes on the treble staff, %d on the bass staff in voices %s" % (
    sum(s == "1" for s, _, m, _ in theirs if m), sum(s == "2" for s, _, m, _ in theirs if m), sorted(voices["2"])))
PYEOF
}
for n in example mixed; do
    if out=$(staves_check "$WORK/$n.musicxml" "$WORK/$n-ms.musicxml"); then pass "$n: MuseScore reads $out"; else fail "$n: $out"; fi
    if grep -q '<per-minute>137</per-minute>' "$WORK/$n-ms.musicxml" && grep -Eq 'tempo="136\.5[45]' "$WORK/$n-ms.musicxml"; then
        pass "$n: MuseScore marks 137 a minute and plays 136.55"
    else
        fail "$n: MuseScore's tempo: $(grep -o '<per-minute>[^<]*\|tempo="[^"]*' "$WORK/$n-ms.musicxml" | head -2 | tr '\n' ' ')"
    fi
done

# Bars of odd 32nds (159 and 5) get the eighths that hold them (40/8, 2/8):
# MuseScore keeps those meters and plays our notes on our onsets.
$PY - "$WORK/odd.lvx" <<'PYEOF'
import struct, sys
stream = bytes([72, 1, 127, 74, 1, 32, 4, 76, 1, 4, 77, 1, 1, 4, 60, 48, 1, 32, 62, 1, 127, 2])
open(sys.argv[1], "wb").write(bytes(256) + struct.pack("<HHh", 36, 14, 255) + bytes(30) + stream)
PYEOF
"$S" "$WORK/odd.lvx" --musicxml "$WORK/odd.musicxml" --midi "$WORK/odd.mid"
plays_ours odd MuseScore "$WORK/odd-ms.mid" "$WORK/ms.log" mscore "$WORK/odd-ms.mid" "$WORK/odd.musicxml"
if mscore "$WORK/odd-ms.musicxml" "$WORK/odd.musicxml"; then
    meters=$($PY -c 'import sys, xml.etree.ElementTree as ET
print(" ".join(t.findtext("beats") + "/" + t.findtext("beat-type") for t in ET.parse(sys.argv[1]).getroot().iter("time")))' "$WORK/odd-ms.musicxml")
    if [ "$meters" = "40/8 2/8 40/8" ]; then pass "odd bars: MuseScore keeps $meters"; else fail "odd bars: MuseScore's meters '$meters'"; fi
else
    fail "odd: mscore3 could not write MusicXML"
fi

# MuseScore draws it (the screenshot in docs/ is made this way).
if mscore "$WORK/example.png" "$WORK/example.musicxml" && [ -s "$WORK/example-1.png" ]; then
    pass "MuseScore draws it"
else
    fail "mscore3 -o png failed"
fi

# Compressed MusicXML (.mxl): a zip with the container file.
$PY - "$WORK/example.mxl" "$WORK/example.musicxml" <<'PYEOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container><rootfiles>'
               '<rootfile full-path="score/ex.musicxml"/></rootfiles></container>')
    z.write(sys.argv[2], "score/ex.musicxml")
PYEOF
"$S" "$WORK/example.mxl" -o "$WORK/mxl.lvx" --mus "$WORK/mxl.mus" 2>/dev/null
if cmp -s "$WORK/example.mus" "$WORK/mxl.mus"; then pass ".mxl reads the same"; else fail ".mxl differs"; fi

# A fixture made in MuseScore, both hands: --voice picks the left hand.
"$S" "$SRC/tests/fixtures/music/minuet.musicxml" -o "$WORK/rh.lvx" 2>"$WORK/rh.sum"
"$S" "$SRC/tests/fixtures/music/minuet.musicxml" -o "$WORK/lh.lvx" --voice 5 2>"$WORK/lh.sum"
if grep -q "key 1 sharp" "$WORK/rh.sum" && grep -q "voice 1: 32 chords" "$WORK/rh.sum" && grep -q "voice 5: " "$WORK/lh.sum"; then
    pass "voices of a part"
else
    fail "voices: $(cat "$WORK/rh.sum" "$WORK/lh.sum")"
fi

# Bad input: one line, exit 1; usage errors exit 2.
expect() {
    local code=$1 pattern=$2; shift 2
    set +e; out=$("$S" "$@" 2>&1 >/dev/null); rc=$?; set -e
    lines=$(printf "%s\n" "$out" | wc -l)
    if [ "$rc" = "$code" ] && { [ "$code" != 1 ] || [ "$lines" = 1 ]; } && grep -q -- "$pattern" <<<"$out"; then
        pass "$pattern -> $code"
    else
        fail "expected exit $code and one line with '$pattern', got $rc: $out"
    fi
}
printf '<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa">]><score-partwise/>' > "$WORK/dtd.musicxml"
printf '<score-partwise><part><measure>&xxe;</measure></part></score-partwise>' > "$WORK/ent.musicxml"
printf '<score-partwise><part><measure>' > "$WORK/open.musicxml"
$PY -c "print('<score-partwise>' + '<a>' * 5000 + '</a>' * 5000 + '</score-partwise>')" > "$WORK/deep.musicxml"
printf '<score-timewise/>' > "$WORK/tw.musicxml"
printf 'PK\3\4 not a zip' > "$WORK/bad.mxl"
expect 1 "internal subset" "$WORK/dtd.musicxml" -o "$WORK/x.lvx"
expect 1 "unknown entity" "$WORK/ent.musicxml" -o "$WORK/x.lvx"
expect 1 "is not closed" "$WORK/open.musicxml" -o "$WORK/x.lvx"
expect 1 "nested deeper" "$WORK/deep.musicxml" -o "$WORK/x.lvx"
expect 1 "timewise" "$WORK/tw.musicxml" -o "$WORK/x.lvx"
expect 1 "no zip directory" "$WORK/bad.mxl" -o "$WORK/x.lvx"
expect 1 "no part 3" "$WORK/example.musicxml" -o "$WORK/x.lvx" --part 3
printf 'tiny' > "$WORK/tiny.lvx"
expect 1 "too short for a score" "$WORK/tiny.lvx" --midi "$WORK/x.mid"
if [ ! -e "$WORK/x.lvx" ] && [ ! -e "$WORK/x.mid" ]; then
    pass "nothing written on bad input"
else
    fail "bad input wrote a file"
fi
expect 2 "no output" "$WORK/example.lvx"
expect 2 "no output score" "$WORK/example.musicxml"
expect 2 "--part" "$WORK/example.musicxml" -o "$WORK/x.lvx" --part 0
if "$S" --help | grep -q "Usage: lyrovane-score"; then pass "--help"; else fail "--help"; fi
finish
