#!/usr/bin/env bash
# lyrovane-import --keep: the tracks kept chosen by hand, by track number,
# channel or name; the song then plays every note of those and none of the
# others. --report has a line for every source track saying where its notes
# went, or why not. A --keep naming nothing real is one line and exit 1.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
I=$BIN/lyrovane-import
PY=/usr/bin/python3 # Debian's, with python3-mido (make installs it)
CHECK="$SRC/tests/e2e/lib/midi_check.py"
$PY -c 'import mido' 2>/dev/null || { echo "skip: python3-mido is not installed (make test installs it)"; exit 77; }

# A tempo track, then Lead (channel 1), Bass (2), Pad (3, chords), Drums (10)
# and a second track named Lead (channel 4).
$PY - "$WORK/band.mid" <<'PYEOF'
import sys, mido
m = mido.MidiFile(ticks_per_beat=96)
t = mido.MidiTrack([mido.MetaMessage("track_name", name="Tempo"), mido.MetaMessage("set_tempo", tempo=600000)])
m.tracks.append(t)
for name, ch, program, pitches, step in (("Lead", 0, 73, [72, 74, 76, 77], 48), ("Bass", 1, 33, [36, 43], 192),
                                        ("Pad", 2, 48, [(60, 64, 67)], 384), ("Drums", 9, 0, [36, 38], 96),
                                        ("Lead", 3, 65, [79, 81], 96)):
    t = mido.MidiTrack([mido.MetaMessage("track_name", name=name),
                        mido.Message("program_change", channel=ch, program=program)])
    for i in range(1536 // step):
        p = pitches[i % len(pitches)]
        chord = p if isinstance(p, tuple) else (p,)
        for q in chord:
            t.append(mido.Message("note_on", channel=ch, note=q, velocity=90, time=0))
        for k, q in enumerate(chord):
            t.append(mido.Message("note_off", channel=ch, note=q, velocity=0, time=step if k == 0 else 0))
    m.tracks.append(t)
m.save(sys.argv[1])
PYEOF

"$I" "$WORK/band.mid" -o "$WORK/all.syp" --report 2>"$WORK/all.rep"
want='track 1 "Tempo" (0 notes): empty, no notes
track 2 "Lead" (channel 1; 32 notes): kept in track 2 (activity rank 3 of 4)
track 3 "Bass" (channel 2; 8 notes): kept in track 4 (the bottom line)
track 4 "Pad" (channel 3; 12 notes): kept in track 3 (activity rank 4 of 4)
track 5 "Drums" (channel 10; 16 notes): dropped: percussion (channel 10; --drums N plays it)
track 6 "Lead" (channel 4; 16 notes): kept in track 1 (the top line)'
got=$(sed -n 's/^lyrovane-import: \(track [0-9]\)/\1/p' "$WORK/all.rep")
if [ "$got" = "$want" ]; then pass "the report has every track, its name, channel, notes and fate"; else fail "report: $got"; fi

# Each choice, and the channels whose notes must then all be played (every
# other channel's none).
while IFS='|' read -r keep channels; do
    tag=${keep//[^a-zA-Z0-9]/_}
    if ! "$I" "$WORK/band.mid" -o "$WORK/$tag.syp" --keep "$keep" --report 2>"$WORK/$tag.rep"; then
        fail "--keep $keep: $(cat "$WORK/$tag.rep")"
        continue
    fi
    "$R" "$WORK/$tag.syp" -o "$WORK/$tag.wav" --trace "$WORK/$tag.trace"
    skip=()
    for c in 1 2 3 4 10; do
        case ",$channels," in *",$c,"*) ;; *) skip+=(--skip-channel "$c") ;; esac
    done
    if out=$($PY "$CHECK" import "$WORK/band.mid" "$WORK/$tag.trace" "${skip[@]}"); then
        pass "--keep $keep: the notes of channels $channels and no others: $out"
    else
        fail "--keep $keep: $out"
    fi
done <<'EOF'
Bass,4|2,3
t3,t4|2,3
c2|2
Lead|1,4
2|1
Pad,c2,6|2,3,4
EOF
if grep -q '^lyrovane-import: track 2 "Lead" (channel 1; 32 notes): dropped: not chosen by --keep$' "$WORK/Bass_4.rep" \
    && grep -q '^lyrovane-import: track 3 "Bass" (channel 2; 8 notes): kept in track [0-9] (by --keep)$' "$WORK/Bass_4.rep"; then
    pass "the report says which tracks --keep chose and which it left out"
else
    fail "report: $(cat "$WORK/Bass_4.rep")"
fi

# Nothing real named: one line, exit 1, nothing written.
while IFS='|' read -r keep says; do
    set +e
    "$I" "$WORK/band.mid" -o "$WORK/bad.syp" --keep "$keep" 2>"$WORK/bad.err"
    rc=$?
    set -e
    if [ "$rc" = 1 ] && [ "$(wc -l <"$WORK/bad.err")" = 1 ] && [ ! -e "$WORK/bad.syp" ] \
        && grep -qF "lyrovane-import: $WORK/band.mid: --keep $says" "$WORK/bad.err"; then
        pass "--keep $keep: $(cat "$WORK/bad.err")"
    else
        fail "--keep $keep: exit $rc: $(cat "$WORK/bad.err")"
    fi
done <<'EOF'
9|9: no track 9 (the file has tracks 1..6)
t0|t0: no track 0
1|1: track 1 has no notes
c5|c5: no notes on channel 5
c17|c17: a channel is 1..16
Organ|Organ: no track with notes is named so
Bass,lead|lead: no track with notes is named so
EOF

# On real music: MuseScore's MIDI of the Fugue demo, its first and last
# voices chosen by track number.
demo=$(dpkg -L musescore3-common musescore3 2>/dev/null | grep '/Fugue_1\.msc[xz]$' | head -1 || true)
if [ -n "$demo" ] && command -v mscore3 >/dev/null; then
    export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" HOME="$WORK"
    timeout 120 mscore3 -o "$WORK/fugue.mid" "$demo" >/dev/null 2>&1
    "$I" "$WORK/fugue.mid" -o "$WORK/fugue.syp" --keep 2,5 --report 2>"$WORK/fugue.rep"
    "$R" "$WORK/fugue.syp" -o "$WORK/fugue.wav" --trace "$WORK/fugue.trace"
    if out=$($PY "$CHECK" import "$WORK/fugue.mid" "$WORK/fugue.trace" --skip-channel 4 --skip-channel 7) \
        && grep -q "fugue.syp: 2 tracks" "$WORK/fugue.rep" && [ "$(grep -c '^lyrovane-import: track [1-5] ' "$WORK/fugue.rep")" = 5 ]; then
        pass "Fugue: violin I and cello kept by hand: $out"
    else
        fail "Fugue: $out $(cat "$WORK/fugue.rep")"
    fi
else
    echo "skip: the Fugue demo or mscore3 is not installed"
fi
finish
