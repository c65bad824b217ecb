#!/usr/bin/env bash
# lyrovane-score --from-song on the songs shipped in assets/: the MusicXML
# MuseScore opens has one part per stream, named after its instrument, and
# plays the notes lyrovane-render --midi writes, on the same onsets; LilyPond
# engraves it; --midi is lyrovane-render's own file; bad input.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
S=$BIN/lyrovane-score
PY=/usr/bin/python3
CHECK="$SRC/tests/e2e/lib/midi_check.py"
mkdir -p "${LYROVANE_TMP:-/tmp}"
command -v mscore3 >/dev/null || { fail "musescore3 is not installed (make installs it)"; finish; }
command -v musicxml2ly >/dev/null || { fail "lilypond is not installed (make installs it)"; finish; }
$PY -c 'import mido' || { fail "python3-mido is not installed (make installs it)"; finish; }
mscore() { QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" timeout 120 mscore3 -o "$@" >"$WORK/ms.log" 2>&1; }

for song in "$SRC"/assets/*.syp; do
    n=$(basename "$song" .syp)
    cp "$song" "$WORK/$n.syp"
    if ! (cd "$WORK" && "$S" --from-song "$n.syp" --musicxml "$n.musicxml" --midi "$n.mid" 2>"$WORK/err"); then
        fail "$n: --from-song failed: $(cat "$WORK/err")"
        continue
    fi
    (cd "$WORK" && "$BIN/lyrovane-render" "$n.syp" --midi "$n-render.mid" >/dev/null 2>&1)
    if cmp -s "$WORK/$n.mid" "$WORK/$n-render.mid"; then pass "$n: --midi is lyrovane-render --midi's file"; else fail "$n: --midi differs from lyrovane-render's"; fi
    # MuseScore plays what the song plays.
    if ! mscore "$WORK/$n-ms.mid" "$WORK/$n.musicxml"; then
        fail "$n: MuseScore could not read it: $(tail -3 "$WORK/ms.log")"
    elif out=$($PY "$CHECK" same "$WORK/$n-render.mid" "$WORK/$n-ms.mid"); then
        pass "$n: MuseScore plays $out"
    else
        fail "$n: MuseScore: $out"
    fi
    # One part per stream of the song's track table, each named after the
    # bank instrument of its channel, in 4/4 at a whole metronome mark.
    if ! mscore "$WORK/$n-ms.musicxml" "$WORK/$n.musicxml"; then
        fail "$n: mscore3 could not write MusicXML"
    elif out=$($PY - "$WORK/$n.syp" "$WORK/$n-ms.musicxml" "$WORK/$n-render.mid" <<'PYEOF'
import mido, re, struct, sys, xml.etree.ElementTree as ET
body = open(sys.argv[1], "rb").read()[84:]
channels = []
for i in range(6):
    off, ch, _ = struct.unpack_from("<HHh", body, 6 * i)
    if off == 0:
        break
    channels.append(ch & 15)
# lyrovane-render names its tracks "channel N: INSTRUMENT (bank instrument M)".
names = {}
for t in mido.MidiFile(sys.argv[3]).tracks:
    m = re.match(r"channel (\d+): (.*) \(bank instrument", t.name)
    if m:
        names[int(m.group(1))] = m.group(2)
root = ET.parse(sys.argv[2]).getroot()
parts = [p.findtext("part-name") for p in root.iter("score-part")]
want = [names.get(c, "?") for c in channels]
if parts != want:
    sys.exit("parts %s, the streams' instruments %s" % (parts, want))
meters = {(t.findtext("beats"), t.findtext("beat-type")) for t in root.iter("time")}
marks = {m.text for m in root.iter("per-minute")}
if meters != {("4", "4")} or marks != {"137"}:
    sys.exit("meters %s, metronome %s" % (meters, marks))
print("%d parts: %s" % (len(parts), ", ".join(parts)))
PYEOF
    ); then
        pass "$n: MuseScore shows $out"
    else
        fail "$n: $out"
    fi
    # LilyPond engraves the arrangement: a staff (or grand staff) a part.
    if timeout 60 musicxml2ly -o "$WORK/$n.ly" "$WORK/$n.musicxml" >"$WORK/ly.log" 2>&1 &&
        sed -i -E 's/(\\tempo 4 = [0-9]+)\.[0-9]+/\1/' "$WORK/$n.ly" &&
        (cd "$WORK" && timeout 120 lilypond --loglevel=ERROR -o "$n-ly" "$n.ly") >>"$WORK/ly.log" 2>&1 &&
        [ -s "$WORK/$n-ly.pdf" ]; then
        staves=$(grep -c 'instrumentName' "$WORK/$n.ly" || true)
        parts=$(grep -c '<score-part ' "$WORK/$n.musicxml" || true)
        if [ "$staves" = "$parts" ]; then pass "$n: LilyPond engraves $parts parts"; else fail "$n: LilyPond has $staves named staves for $parts parts"; fi
    else
        fail "$n: LilyPond could not engrave it: $(tail -3 "$WORK/ly.log")"
    fi
done

# A chord held over a bar line is tied there, not struck again: one song,
# one stream, a chord of 40 ticks from tick 24.
make_syp "$WORK/held.syp" 12 0 3 0 100 0 0 0 0 0 0 0 1 24 60 64 1 40 2
"$S" --from-song "$WORK/held.syp" --musicxml "$WORK/held.musicxml"
if grep -q '<tie type="start"/>' "$WORK/held.musicxml" && mscore "$WORK/held-ms.mid" "$WORK/held.musicxml" &&
    (cd "$WORK" && "$BIN/lyrovane-render" held.syp --midi held-render.mid >/dev/null 2>&1) &&
    out=$($PY "$CHECK" same "$WORK/held-render.mid" "$WORK/held-ms.mid"); then
    pass "a chord over a bar line: tied, $out"
else
    fail "a chord over a bar line: ${out:-no tie or MuseScore failed}"
fi

# Bad input: one line, exit 1, nothing written; usage errors exit 2.
printf 'RIFF....WAVE' >"$WORK/a.wav"
head -c 70000 /dev/zero | { printf 'LVS'; cat; } >"$WORK/big.syp"
while IFS='|' read -r code args pattern; do
    rm -f "$WORK/out.musicxml"
    set +e
    # shellcheck disable=SC2086
    out=$(cd "$WORK" && "$S" $args 2>&1 >/dev/null)
    rc=$?
    set -e
    if [ "$rc" = "$code" ] && { [ "$code" != 1 ] || [ "$(wc -l <<<"$out")" = 1 ]; } && grep -q -- "$pattern" <<<"$out" && [ ! -e "$WORK/out.musicxml" ]; then
        pass "$args -> $code"
    else
        fail "$args: expected exit $code and '$pattern', got $rc: $out"
    fi
done <<'EOF2'
1|--from-song a.wav --musicxml out.musicxml|cannot read a.wav: not a song file
1|--from-song none.syp --musicxml out.musicxml|cannot read none.syp:
1|--from-song big.syp --musicxml out.musicxml|cannot read big.syp: too large for a song
2|--from-song held.syp|no output given
2|--from-song held.syp --pdf out.pdf|--from-song takes --musicxml and --midi only
2|--from-song held.syp held.syp --musicxml out.musicxml|more than one input file
2|--from-song held.syp --musicxml held.syp|different files
EOF2
finish
