#!/usr/bin/env bash
# Real music nobody here wrote: the demo scores MuseScore ships, exported by
# MuseScore itself to MIDI, imported with lyrovane-import and rendered. No
# note may be silenced by another track's release (tracks on one instrument
# share a driver channel), every note of the file still starts within a
# tick, and --report says what had to change.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
I=$BIN/lyrovane-import
PY=/usr/bin/python3 # Debian's, with python3-mido (make installs it)
CHECK="$SRC/tests/e2e/lib/midi_check.py"
$PY -c 'import mido' 2>/dev/null || { echo "skip: python3-mido is not installed (make test installs it)"; exit 77; }
command -v mscore3 >/dev/null || { echo "skip: mscore3 is not installed (make test installs musescore3)"; exit 77; }
mapfile -t scores < <(dpkg -L musescore3 musescore3-common 2>/dev/null | grep -i '/demos/.*\.msc[xz]$' | sort -u)
[ "${#scores[@]}" -gt 0 ] || { echo "skip: no MuseScore demo scores are installed"; exit 77; }

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" HOME="$WORK"
n=0
for score in "${scores[@]}"; do
    name=$(basename "$score") name=${name%.msc?}
    mid="$WORK/$name.mid"
    if ! timeout 120 mscore3 -o "$mid" "$score" >"$WORK/$name.ms.log" 2>&1 || [ ! -s "$mid" ]; then
        fail "$name: mscore3 did not export it: $(tail -2 "$WORK/$name.ms.log")"
        continue
    fi
    n=$((n + 1))
    "$I" "$mid" -o "$WORK/$name.syp" --report 2>"$WORK/$name.rep" || { fail "$name: import: $(cat "$WORK/$name.rep")"; continue; }
    "$R" "$WORK/$name.syp" -o "$WORK/$name.wav" --trace "$WORK/$name.trace"
    if out=$($PY "$CHECK" silenced "$WORK/$name.trace"); then pass "$name: $out"; else fail "$name: $out"; fi
    if out=$($PY "$CHECK" import "$mid" "$WORK/$name.trace" --skip-channel 10); then
        pass "$name: $out"
    else
        fail "$name: $out"
    fi
    if out=$($PY "$CHECK" outer "$mid" "$WORK/$name.trace" --skip-channel 10); then
        pass "$name: $out"
    else
        fail "$name: $out"
    fi
done
echo "corpus: $n scores"

# The level does not depend on how softly the file was written: each score's
# notes at velocity 40 under CC7 70 render at the peak of the same notes at
# velocity 127 under CC7 127 (within 1 dB); --keep-volume keeps the soft one soft.
peak_db() {
    $PY -c "import sys,wave,array,math; w=wave.open(sys.argv[1]); a=array.array('h', w.readframes(w.getnframes())); print('%.2f' % (20*math.log10(max(1,max(map(abs,a)))/32768)))" "$1"
}
for score in "${scores[@]}"; do
    name=$(basename "$score") name=${name%.msc?}
    [ -s "$WORK/$name.mid" ] || continue
    for v in 127,127 40,70; do
        $PY - "$WORK/$name.mid" "$WORK/$name.$v.mid" "$v" <<'PYEOF'
import sys, mido
vel, vol = map(int, sys.argv[3].split(","))
m = mido.MidiFile(sys.argv[1])
for t in m.tracks:
    for i, e in enumerate(t):
        if e.type == "note_on" and e.velocity > 0:
            t[i] = e.copy(velocity=vel)
        elif e.type == "control_change" and e.control in (7, 11):
            t[i] = e.copy(value=vol if e.control == 7 else 127)
    chans = sorted({e.channel for e in t if hasattr(e, "channel")})
    for c in chans:
        t.insert(0, mido.Message("control_change", channel=c, control=7, value=vol, time=0))
m.save(sys.argv[2])
PYEOF
        "$I" "$WORK/$name.$v.mid" -o "$WORK/$name.$v.syp" 2>/dev/null
        "$R" "$WORK/$name.$v.syp" -o "$WORK/$name.$v.wav"
    done
    loud=$(peak_db "$WORK/$name.127,127.wav") soft=$(peak_db "$WORK/$name.40,70.wav")
    if $PY -c "import sys; a,b=map(float,sys.argv[1:]); sys.exit(abs(a-b) > 1)" "$loud" "$soft"; then
        pass "$name: soft and full velocity peak at $soft and $loud dBFS"
    else
        fail "$name: peaks: full velocity $loud dBFS, soft $soft"
    fi
    if "$I" "$WORK/$name.40,70.mid" -o "$WORK/$name.keep.syp" --keep-volume 2>/dev/null \
        && "$R" "$WORK/$name.keep.syp" -o "$WORK/$name.keep.wav" \
        && $PY -c "import sys; a,c=map(float,sys.argv[1:]); sys.exit(c > a - 6)" "$loud" "$(peak_db "$WORK/$name.keep.wav")"; then
        pass "$name: --keep-volume keeps the soft one soft"
    else
        fail "$name: --keep-volume"
    fi
done

# A transposing part sounds at concert pitch: the B-flat trumpet of the
# Brassed_Up demo, read by lyrovane-score and written back as MIDI, plays
# MuseScore's own pitches on its onsets (swing aside), the D.S. al Coda
# unfolded, all of them but the two tied notes struck again at the To Coda
# and the coda; --written keeps the written notes, a whole tone higher.
demo=$(dpkg -L musescore3-common musescore3 2>/dev/null | grep '/Brassed_Up\.msc[xz]$' | head -1)
if [ -n "$demo" ]; then
    S=$BIN/lyrovane-score
    timeout 120 mscore3 -o "$WORK/brass.musicxml" "$demo" >/dev/null 2>&1
    timeout 120 mscore3 -o "$WORK/brass.mid" "$demo" >/dev/null 2>&1
    "$S" "$WORK/brass.musicxml" -o "$WORK/tp.lvx" --part 1 2>"$WORK/tp.sum"
    "$S" "$WORK/tp.lvx" --midi "$WORK/tp.mid"
    if out=$($PY "$SRC/tests/e2e/lib/played_check.py" "$WORK/tp.mid" "$WORK/brass.mid" 1 2); then
        pass "B-flat trumpet: $out"
    else
        fail "B-flat trumpet: $out"
    fi
    if grep -q "key 4 flats; .*a transposing part, read at concert pitch" "$WORK/tp.sum"; then
        pass "the summary names the concert key and the transposition"
    else
        fail "summary: $(cat "$WORK/tp.sum")"
    fi
    "$S" "$WORK/brass.musicxml" -o "$WORK/tpw.lvx" --part 1 --written 2>"$WORK/tpw.sum"
    "$S" "$WORK/tpw.lvx" --midi "$WORK/tpw.mid"
    $PY - "$WORK/tp.mid" "$WORK/tp_up.mid" <<'PYEOF'
import sys, mido
m = mido.MidiFile(sys.argv[1])
for t in m.tracks:
    for i, e in enumerate(t):
        if e.type in ("note_on", "note_off"):
            t[i] = e.copy(note=e.note + 2)
m.save(sys.argv[2])
PYEOF
    if ! $PY "$CHECK" within "$WORK/tpw.mid" "$WORK/brass.mid" 1 640 >/dev/null && grep -q "key 2 flats" "$WORK/tpw.sum" \
        && $PY "$CHECK" same "$WORK/tpw.mid" "$WORK/tp_up.mid" >/dev/null; then
        pass "--written: the written key and pitches, a whole tone above concert"
    else
        fail "--written: $(cat "$WORK/tpw.sum")"
    fi
else
    echo "skip: the Brassed_Up demo is not installed"
fi

# The report counts the chords it had to shorten, on a small file where two
# streams of one instrument meet on a pitch: the lower voice ends C4 on the
# tick the upper (first in the table) starts it again.
$PY - "$WORK/meet.mid" <<'PYEOF'
import sys, mido
m = mido.MidiFile(ticks_per_beat=96)
t = mido.MidiTrack(); m.tracks.append(t)
for note, on, off in ((64, 0, 192), (48, 0, 96), (60, 96, 192), (60, 192, 384)):
    t.append(mido.Message("note_on", note=note, velocity=90, time=on))
    t.append(mido.Message("note_off", note=note, velocity=0, time=off))
t = mido.MidiTrack(sorted(t, key=lambda e: (e.time, e.type == "note_on")))
prev = 0
for e in t:
    e.time, prev = e.time - prev, e.time
m.tracks[0] = t
m.save(sys.argv[1])
PYEOF
"$I" "$WORK/meet.mid" -o "$WORK/meet.syp" --report 2>"$WORK/meet.rep"
"$R" "$WORK/meet.syp" -o "$WORK/meet.wav" --trace "$WORK/meet.trace"
if out=$($PY "$CHECK" silenced "$WORK/meet.trace"); then pass "meeting streams: $out"; else fail "meeting streams: $out"; fi
if grep -q "shortened 1 chords by their release" "$WORK/meet.rep" && grep -q "2 tracks, 4 of 4 notes" "$WORK/meet.rep"; then
    pass "the report counts the chord it shortened"
else
    fail "report: $(cat "$WORK/meet.rep")"
fi

# Seven instruments for six tracks, the bass the sparsest (whole notes under
# sixteenths): the reduction keeps the top and the bottom line first.
$PY - "$WORK/band.mid" <<'PYEOF'
import sys, mido
m = mido.MidiFile(ticks_per_beat=96)
parts = [(73, 72, 24), (56, 67, 48), (65, 64, 48), (48, 60, 96), (24, 55, 96), (11, 52, 192), (33, 36, 384)]
for ch, (program, pitch, step) in enumerate(parts):
    t = mido.MidiTrack(); m.tracks.append(t)
    t.append(mido.Message("program_change", channel=ch, program=program, time=0))
    for i in range(1536 // step):
        t.append(mido.Message("note_on", channel=ch, note=pitch + i % 3, velocity=90, time=0))
        t.append(mido.Message("note_off", channel=ch, note=pitch + i % 3, velocity=0, time=step))
m.save(sys.argv[1])
PYEOF
"$I" "$WORK/band.mid" -o "$WORK/band.syp" --report 2>"$WORK/band.rep"
"$R" "$WORK/band.syp" -o "$WORK/band.wav" --trace "$WORK/band.trace"
if out=$($PY "$CHECK" outer "$WORK/band.mid" "$WORK/band.trace"); then pass "sparse bass: $out"; else fail "sparse bass: $out"; fi
if grep -q "kept    track .*channel 7 voice 1" "$WORK/band.rep" \
    && grep -q "dropped channel 6 voice 1.*neither the top nor the bottom line" "$WORK/band.rep"; then
    pass "the report keeps the bass and says why the sixth is dropped"
else
    fail "report: $(cat "$WORK/band.rep")"
fi
finish
