#!/usr/bin/env bash
# Real scores with first and second endings, a D.S. al Coda, ties over bar
# lines and a B-flat part: MuseScore's demos, exported by MuseScore to
# MusicXML, read by lyrovane-score and written back with --midi. They play
# MuseScore's own MIDI export of the demo, note for note (pitch and onset),
# in MuseScore's order; the only notes struck that MuseScore holds are the
# tied ones the summary names, on the bar lines where a repeat sign, an
# ending or a jump stands.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
S=$BIN/lyrovane-score
PY=/usr/bin/python3 # Debian's, with python3-mido (make installs it)
CHECK="$SRC/tests/e2e/lib/played_check.py"
$PY -c 'import mido' 2>/dev/null || { echo "skip: python3-mido is not installed (make test installs it)"; exit 77; }
command -v mscore3 >/dev/null || { echo "skip: mscore3 is not installed (make test installs musescore3)"; exit 77; }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" HOME="$WORK"

# demo, part, onsets struck again, what the summary says of them
cases=(
    # Lead sheet: a pickup tied into the forward repeat, first and second
    # endings; To Coda without a jump to it is no jump.
    "Unclaimed_Gift|1|5|; 31 bar lines moved to the end of a note tied over them; tied notes struck again after a repeat, ending or jump bar line, in measures 1, 6, 9, 12; unfolded into the 45 measures MuseScore plays: endings at 6, 9"
    # B-flat trumpet at concert pitch: segno, To Coda, D.S. al Coda, coda.
    # The tuba: the jumps stand in the trumpet's part only, yet are the score's.
    "Brassed_Up|4|0|; 2 bar lines moved to the end of a note tied over them; unfolded into the 34 measures MuseScore plays: D.S. at 20, to coda at 11"
    "Brassed_Up|1|2|; 5 bar lines moved to the end of a note tied over them; tied notes struck again after a repeat, ending or jump bar line, in measures 12, 21; unfolded into the 34 measures MuseScore plays: D.S. at 20, to coda at 11; a transposing part"
)
n=0
for c in "${cases[@]}"; do
    IFS='|' read -r name part struck said <<<"$c"
    demo=$(dpkg -L musescore3-common musescore3 2>/dev/null | grep "/$name\.msc[xz]$" | head -1 || true)
    if [ -z "$demo" ]; then
        echo "skip: the $name demo is not installed"
        continue
    fi
    n=$((n + 1))
    if [ ! -s "$WORK/$name.mid" ] && { ! timeout 120 mscore3 -o "$WORK/$name.musicxml" "$demo" >"$WORK/ms.log" 2>&1 \
        || ! timeout 120 mscore3 -o "$WORK/$name.mid" "$demo" >>"$WORK/ms.log" 2>&1; }; then
        fail "$name: mscore3 did not export it: $(tail -2 "$WORK/ms.log")"
        continue
    fi
    got=$WORK/$name.$part
    if ! "$S" "$WORK/$name.musicxml" -o "$got.lvx" --part "$part" 2>"$got.sum" \
        || ! "$S" "$got.lvx" --midi "$got.mid"; then
        fail "$name part $part: lyrovane-score: $(cat "$got.sum")"
        continue
    fi
    if out=$($PY "$CHECK" "$got.mid" "$WORK/$name.mid" "$part" "$struck"); then
        pass "$name part $part: $out"
    else
        fail "$name part $part: $out"
    fi
    if grep -qF -- "$said" "$got.sum"; then
        pass "$name part $part: the summary names the moved bar lines, the notes struck again and what was unfolded"
    else
        fail "$name part $part: summary: $(cat "$got.sum")"
    fi
done
[ "$n" -gt 0 ] || { echo "skip: no MuseScore demo scores are installed"; exit 77; }
finish
