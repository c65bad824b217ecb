#!/usr/bin/env bash
# MIDI in and out as a user meets it: lyrovane-render --midi read back by
# python3-mido and played by timidity; lyrovane-import of files a notation
# program wrote, rendered and compared note by note; bad input.
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
I=$BIN/lyrovane-import
PY=/usr/bin/python3 # Debian's, with python3-mido (make installs it)
CHECK="$SRC/tests/e2e/lib/midi_check.py"
FIX="$SRC/tests/fixtures/music"
mkdir -p "${LYROVANE_TMP:-/tmp}"
$PY -c 'import mido' || { fail "python3-mido is not installed (make installs it)"; finish; }
command -v timidity >/dev/null || { fail "timidity is not installed (make installs it)"; finish; }

# Songs to MIDI: every note-on on its tick with the driver's velocity, as the
# trace of the same render says; with --repeat --seconds and --volume too.
"$R" "$SRC/assets/boogie.syp" -o "$WORK/b.wav" --trace "$WORK/b.trace" --midi "$WORK/b.mid"
out=$($PY "$CHECK" render "$WORK/b.mid" "$WORK/b.trace") && pass "boogie: $out" || fail "boogie: $out"
"$R" "$SRC/assets/demo.syp" -o "$WORK/d.wav" --trace "$WORK/d.trace" --midi "$WORK/d.mid" --repeat --seconds 33 --volume 200
out=$($PY "$CHECK" render "$WORK/d.mid" "$WORK/d.trace") && pass "demo repeated, softer: $out" || fail "demo: $out"
# --midi alone writes the same file without a WAV.
"$R" "$SRC/assets/boogie.syp" --midi "$WORK/alone.mid"
cmp -s "$WORK/b.mid" "$WORK/alone.mid" && pass "--midi without -o" || fail "--midi alone differs"
# Notes that hang at a capped render's end are released there.
"$R" "$SRC/assets/title.syp" -o "$WORK/t.wav" --seconds 2.5 --trace "$WORK/t.trace" --midi "$WORK/t.mid"
out=$($PY "$CHECK" render "$WORK/t.mid" "$WORK/t.trace") && pass "capped title: $out" || fail "capped: $out"
# timidity plays it to a WAV without error, and not silence (with the freepats
# patches that make installs; Debian's default config names a larger set).
if timidity -c /etc/timidity/freepats.cfg -idq -Ow -o "$WORK/tim.wav" "$WORK/b.mid" >"$WORK/tim.log" 2>&1 && [ -s "$WORK/tim.wav" ]; then
    peak=$($PY -c "import sys,wave,array; w=wave.open(sys.argv[1]); a=array.array('h', w.readframes(w.getnframes())); print(max(map(abs,a)))" "$WORK/tim.wav")
    [ "$peak" -gt 1000 ] && pass "timidity plays it (peak $peak)" || fail "timidity's WAV is silent"
else
    fail "timidity failed: $(head -3 "$WORK/tim.log")"
fi

# MIDI to songs: files exported by MuseScore 3 (tests/fixtures/music/README.md),
# imported, rendered; every note of the file starts within one tick.
for f in minuet trio; do
    "$I" "$FIX/$f.mid" -o "$WORK/$f.syp" 2>"$WORK/$f.sum"
    "$R" "$WORK/$f.syp" -o "$WORK/$f.wav" --trace "$WORK/$f.trace"
    out=$($PY "$CHECK" import "$FIX/$f.mid" "$WORK/$f.trace" --skip-channel 10) && pass "$f: $out" || fail "$f: $out"
done
grep -q "left out: 16 percussion notes" "$WORK/trio.sum" && pass "the summary names the drums left out" || fail "summary: $(cat "$WORK/trio.sum")"
"$I" "$FIX/trio.mid" -o "$WORK/drums.syp" --drums 9 2>/dev/null
"$R" "$WORK/drums.syp" -o "$WORK/x.wav" --trace "$WORK/drums.trace"
out=$($PY "$CHECK" import "$FIX/trio.mid" "$WORK/drums.trace") && pass "--drums 9: $out" || fail "--drums: $out"
grep -q " on 9 " "$WORK/drums.trace" && pass "drums play on instrument 9" || fail "no drum notes on channel 9"
# Type 0, running status, sysex, tempo changes; transposed.
$PY "$CHECK" make-type0 "$WORK/t0.mid"
"$I" "$WORK/t0.mid" -o "$WORK/t0.syp" --transpose -12 2>/dev/null
"$R" "$WORK/t0.syp" -o "$WORK/x.wav" --trace "$WORK/t0.trace"
out=$($PY "$CHECK" import "$WORK/t0.mid" "$WORK/t0.trace" --transpose -12) && pass "type 0: $out" || fail "type 0: $out"
# --tracks 1 keeps the highest voice and says what it dropped.
"$I" "$FIX/minuet.mid" -o "$WORK/one.syp" --tracks 1 --report 2>"$WORK/one.rep"
grep -q "^lyrovane-import: dropped " "$WORK/one.rep" && grep -q "1 track, 34 of 45 notes" "$WORK/one.rep" \
    && pass "--tracks 1 keeps the melody, reports the rest" || fail "--tracks 1: $(cat "$WORK/one.rep")"
# --start/--length take a window; .mus gives a bare body.
"$I" "$FIX/trio.mid" -o "$WORK/w.mus" --start 2 --length 2 2>"$WORK/w.sum"
! head -c 3 "$WORK/w.mus" | grep -q LVS && grep -q "notes out of range or window" "$WORK/w.sum" \
    && pass "--start/--length window into a .mus" || fail "window: $(cat "$WORK/w.sum")"

# Bad input: one line and exit 1; usage errors exit 2; an old output stays.
expect() {
    local code=$1 pattern=$2; shift 2
    set +e; out=$("$I" "$@" 2>&1 >/dev/null); rc=$?; set -e
    lines=$(printf "%s\n" "$out" | wc -l)
    if [ "$rc" = "$code" ] && { [ "$code" != 1 ] || [ "$lines" = 1 ]; } && grep -q -- "$pattern" <<<"$out"; then
        pass "$pattern -> $code"
    else
        fail "expected exit $code and one line with '$pattern', got $rc: $out"
    fi
}
printf 'RIFF0000' > "$WORK/notmidi.mid"
head -c 40 "$FIX/minuet.mid" > "$WORK/trunc.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\0MTrk\0\0\0\4\0\x3c\x40\0' > "$WORK/zerodiv.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\x3c\x40\0' > "$WORK/running.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x08\0\xff\x01\x8f\xff\xff\xff\x7f' > "$WORK/absurd.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x08\0\xc0\x05\0\xff\x2f\0\0' > "$WORK/nonotes.mid"
cp "$WORK/minuet.syp" "$WORK/keep.syp"
expect 1 "not a MIDI file" "$WORK/notmidi.mid" -o "$WORK/keep.syp"
expect 1 "truncated track" "$WORK/trunc.mid" -o "$WORK/keep.syp"
expect 1 "zero time division" "$WORK/zerodiv.mid" -o "$WORK/keep.syp"
expect 1 "running status without a status byte" "$WORK/running.mid" -o "$WORK/keep.syp"
expect 1 "longer than its track" "$WORK/absurd.mid" -o "$WORK/keep.syp"
expect 1 "no notes to import" "$WORK/nonotes.mid" -o "$WORK/keep.syp"
expect 1 "no such file" "$WORK/missing.mid" -o "$WORK/keep.syp"
cmp -s "$WORK/minuet.syp" "$WORK/keep.syp" && pass "old output kept" || fail "old output damaged"
expect 2 "--tracks" "$FIX/trio.mid" -o "$WORK/x.syp" --tracks 7
expect 2 "--map" "$FIX/trio.mid" -o "$WORK/x.syp" --map 200=1
expect 2 "no output file" "$FIX/trio.mid"
# A song too long for the buffer is cut after its last whole chord.
$PY - "$WORK/long.mid" <<'PYEOF'
import sys, mido
m = mido.MidiFile(type=1, ticks_per_beat=96); t = mido.MidiTrack(); m.tracks.append(t)
for i in range(40000):
    t.append(mido.Message("note_on", note=60 + i % 12, velocity=90, time=0))
    t.append(mido.Message("note_off", note=60 + i % 12, velocity=0, time=12))
m.save(sys.argv[1])
PYEOF
"$I" "$WORK/long.mid" -o "$WORK/long.syp" 2>"$WORK/long.err"
size=$(stat -c %s "$WORK/long.syp")
grep -q "cut at" "$WORK/long.err" && [ "$size" -le $((84 + 60000)) ] && "$R" "$WORK/long.syp" -o "$WORK/x.wav" --seconds 1 \
    && pass "a long song is cut to fit ($size bytes)" || fail "long song: $size bytes, $(cat "$WORK/long.err")"
"$I" --help | grep -q "Usage: lyrovane-import" && pass "--help" || fail "--help"
"$R" --help | grep -q -- "--midi" && pass "render --help names --midi" || fail "render --help"
finish
