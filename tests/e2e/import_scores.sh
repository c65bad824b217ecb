#!/usr/bin/env bash
# MusicXML scores through lyrovane-import, judged by MuseScore: a song made
# from a score plays (lyrovane-render --midi) the pitches MuseScore's own
# MIDI export of that score plays, on the same onsets within one tick, with
# repeats, endings, D.S. al Coda, ties, a transposing part and two voices
# unfolded as MuseScore plays them; a .mxl gives the bytes its .musicxml
# gives; --report has a line for every part.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
I=$BIN/lyrovane-import
PY=/usr/bin/python3 # Debian's, with python3-mido (make installs it)
CHECK="$SRC/tests/e2e/lib/midi_check.py"
FIX="$SRC/tests/fixtures/music"
$PY -c 'import mido' 2>/dev/null || { echo "skip: python3-mido is not installed (make test installs it)"; exit 77; }

# Our own scores, and the MIDI MuseScore 3 made of them: every note within a
# tick, both ways. unfold: |: 2 [1. 3 :|] [2. 4] 5 (segno) 6 (to coda) 7
# (D.S. al Coda) 8 (coda) 9, a tie into the repeat's first bar, a B-flat
# clarinet in two voices, divisions 2 and 4.
for name in unfold trio minuet; do
    if ! "$I" "$FIX/$name.musicxml" -o "$WORK/$name.syp" --report 2>"$WORK/$name.rep"; then
        fail "$name: import: $(cat "$WORK/$name.rep")"
        continue
    fi
    "$R" "$WORK/$name.syp" --midi "$WORK/$name.out.mid"
    if out=$($PY "$CHECK" score "$WORK/$name.out.mid" "$FIX/$name.mid" --exact); then
        pass "$name: $out"
    else
        fail "$name: $out"
    fi
done
if grep -q '^lyrovane-import: part 2 "Clarinet in B-flat" (channel 2; voices 1, 2; 31 notes): kept in tracks' \
    "$WORK/unfold.rep" && grep -q '^lyrovane-import: part 4 "Drums" (channel 10; voice 1; 16 notes): dropped: percussion' \
    "$WORK/trio.rep"; then
    pass "the report gives each part its name, channel, voices and fate"
else
    fail "report: $(cat "$WORK/unfold.rep" "$WORK/trio.rep")"
fi

# MuseScore's demo scores, exported by mscore3 to MusicXML, .mxl and MIDI.
command -v mscore3 >/dev/null || { echo "skip: mscore3 is not installed (make test installs musescore3)"; finish; exit 0; }
mapfile -t scores < <(dpkg -L musescore3 musescore3-common 2>/dev/null | grep -i '/demos/.*\.msc[xz]$' | sort -u)
[ "${#scores[@]}" -gt 0 ] || { echo "skip: no MuseScore demo scores are installed"; finish; exit 0; }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" HOME="$WORK"
n=0
for score in "${scores[@]}"; do
    name=$(basename "$score") name=${name%.msc?}
    ok=1
    for ext in musicxml mxl mid; do
        timeout 120 mscore3 -o "$WORK/$name.$ext" "$score" >"$WORK/$name.ms.log" 2>&1 && [ -s "$WORK/$name.$ext" ] || ok=0
    done
    [ "$ok" = 1 ] || { fail "$name: mscore3 did not export it: $(tail -2 "$WORK/$name.ms.log")"; continue; }
    n=$((n + 1))
    "$I" "$WORK/$name.musicxml" -o "$WORK/$name.x.syp" --report 2>"$WORK/$name.rep" || { fail "$name: import: $(cat "$WORK/$name.rep")"; continue; }
    "$I" "$WORK/$name.mxl" -o "$WORK/$name.z.syp" 2>/dev/null || { fail "$name: .mxl import"; continue; }
    if cmp -s "$WORK/$name.x.syp" "$WORK/$name.z.syp"; then pass "$name: .mxl and .musicxml give one song"; else fail "$name: .mxl and .musicxml differ"; fi
    "$R" "$WORK/$name.x.syp" --midi "$WORK/$name.out.mid"
    # Fugue_1 has no swing, grace note or arpeggio: there every note agrees.
    exact=""
    [ "$name" = Fugue_1 ] && exact=--exact
    if out=$($PY "$CHECK" score "$WORK/$name.out.mid" "$WORK/$name.mid" $exact); then pass "$name: $out"; else fail "$name: $out"; fi
    parts=$(grep -c '<score-part ' "$WORK/$name.musicxml")
    lines=$(grep -c '^lyrovane-import: part [0-9]* .*notes): ' "$WORK/$name.rep" || true)
    if [ "$parts" = "$lines" ] && [ "$parts" -gt 0 ]; then
        pass "$name: a report line for each of its $parts parts"
    else
        fail "$name: $parts parts, $lines report lines: $(head -5 "$WORK/$name.rep")"
    fi
done
echo "corpus: $n scores"
[ "$n" -gt 0 ] || fail "no demo score was exported"

# A score that is not one: its one line, exit 1, nothing written.
printf '<?xml version="1.0"?>\n<score-timewise version="3.1"></score-timewise>\n' >"$WORK/tw.musicxml"
printf '<score-partwise><part-list>\n' >"$WORK/cut.musicxml"
for f in tw cut; do
    set +e
    "$I" "$WORK/$f.musicxml" -o "$WORK/$f.syp" 2>"$WORK/$f.err"
    rc=$?
    set -e
    if [ "$rc" = 1 ] && [ "$(wc -l <"$WORK/$f.err")" = 1 ] && grep -q "^lyrovane-import: $WORK/$f.musicxml: " "$WORK/$f.err" \
        && [ ! -e "$WORK/$f.syp" ]; then
        pass "$f: one line, exit 1: $(cat "$WORK/$f.err")"
    else
        fail "$f: exit $rc: $(cat "$WORK/$f.err")"
    fi
done
finish
