#!/usr/bin/env bash
# MIDI in and out as a user meets it: lyrovane-render --midi read back by
# python3-mido and played by timidity; lyrovane-import of files a notation
# program wrote, rendered and compared note by note; bad input.
# shellcheck source=lib/common.sh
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
if out=$($PY "$CHECK" render "$WORK/b.mid" "$WORK/b.trace"); then pass "boogie: $out"; else fail "boogie: $out"; fi
"$R" "$SRC/assets/demo.syp" -o "$WORK/d.wav" --trace "$WORK/d.trace" --midi "$WORK/d.mid" --repeat --seconds 33 --volume 200
if out=$($PY "$CHECK" render "$WORK/d.mid" "$WORK/d.trace"); then
    pass "demo repeated, softer: $out"
else
    fail "demo: $out"
fi
# --midi alone writes the same file without a WAV.
"$R" "$SRC/assets/boogie.syp" --midi "$WORK/alone.mid"
if cmp -s "$WORK/b.mid" "$WORK/alone.mid"; then pass "--midi without -o"; else fail "--midi alone differs"; fi
# Notes that hang at a capped render's end are released there.
"$R" "$SRC/assets/title.syp" -o "$WORK/t.wav" --seconds 2.5 --trace "$WORK/t.trace" --midi "$WORK/t.mid"
if out=$($PY "$CHECK" render "$WORK/t.mid" "$WORK/t.trace"); then
    pass "capped title: $out"
else
    fail "capped: $out"
fi
# timidity plays it to a WAV without error, and not silence (with the freepats
# patches that make installs; Debian's default config names a larger set).
if timidity -c /etc/timidity/freepats.cfg -idq -Ow -o "$WORK/tim.wav" "$WORK/b.mid" >"$WORK/tim.log" 2>&1 && [ -s "$WORK/tim.wav" ]; then
    peak=$($PY -c "import sys,wave,array; w=wave.open(sys.argv[1]); a=array.array('h', w.readframes(w.getnframes())); print(max(map(abs,a)))" "$WORK/tim.wav")
    if [ "$peak" -gt 1000 ]; then pass "timidity plays it (peak $peak)"; else fail "timidity's WAV is silent"; fi
else
    fail "timidity failed: $(head -3 "$WORK/tim.log")"
fi

# MIDI to songs: files exported by MuseScore 3 (tests/fixtures/music/README.md),
# imported, rendered; every note of the file starts within one tick.
for f in minuet trio; do
    "$I" "$FIX/$f.mid" -o "$WORK/$f.syp" 2>"$WORK/$f.sum"
    "$R" "$WORK/$f.syp" -o "$WORK/$f.wav" --trace "$WORK/$f.trace"
    if out=$($PY "$CHECK" import "$FIX/$f.mid" "$WORK/$f.trace" --skip-channel 10); then
        pass "$f: $out"
    else
        fail "$f: $out"
    fi
done
if grep -q "left out: 16 percussion notes" "$WORK/trio.sum"; then
    pass "the summary names the drums left out"
else
    fail "summary: $(cat "$WORK/trio.sum")"
fi
"$I" "$FIX/trio.mid" -o "$WORK/drums.syp" --drums 9 2>/dev/null
"$R" "$WORK/drums.syp" -o "$WORK/x.wav" --trace "$WORK/drums.trace"
if out=$($PY "$CHECK" import "$FIX/trio.mid" "$WORK/drums.trace"); then
    pass "--drums 9: $out"
else
    fail "--drums: $out"
fi
if grep -q " on 9 " "$WORK/drums.trace"; then
    pass "drums play on instrument 9"
else
    fail "no drum notes on channel 9"
fi
# Type 0, running status, sysex, tempo changes; transposed.
$PY "$CHECK" make-type0 "$WORK/t0.mid"
"$I" "$WORK/t0.mid" -o "$WORK/t0.syp" --transpose -12 2>/dev/null
"$R" "$WORK/t0.syp" -o "$WORK/x.wav" --trace "$WORK/t0.trace"
if out=$($PY "$CHECK" import "$WORK/t0.mid" "$WORK/t0.trace" --transpose -12); then
    pass "type 0: $out"
else
    fail "type 0: $out"
fi
# --tracks 1 keeps the highest voice and says what it dropped.
"$I" "$FIX/minuet.mid" -o "$WORK/one.syp" --tracks 1 --report 2>"$WORK/one.rep"
if grep -q "^lyrovane-import: dropped " "$WORK/one.rep" && grep -q "1 track, 34 of 45 notes" "$WORK/one.rep"; then
    pass "--tracks 1 keeps the melody, reports the rest"
else
    fail "--tracks 1: $(cat "$WORK/one.rep")"
fi
# --start/--length take a window; .mus gives a bare body.
"$I" "$FIX/trio.mid" -o "$WORK/w.mus" --start 2 --length 2 2>"$WORK/w.sum"
if ! head -c 3 "$WORK/w.mus" | grep -q LVS && grep -q "notes out of range or window" "$WORK/w.sum"; then
    pass "--start/--length window into a .mus"
else
    fail "window: $(cat "$WORK/w.sum")"
fi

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
if cmp -s "$WORK/minuet.syp" "$WORK/keep.syp"; then pass "old output kept"; else fail "old output damaged"; fi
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
if grep -q "cut at" "$WORK/long.err" && [ "$size" -le $((84 + 60000)) ] && "$R" "$WORK/long.syp" -o "$WORK/x.wav" --seconds 1; then
    pass "a long song is cut to fit ($size bytes)"
else
    fail "long song: $size bytes, $(cat "$WORK/long.err")"
fi
if "$I" --help | grep -q "Usage: lyrovane-import"; then pass "--help"; else fail "--help"; fi
if "$R" --help | grep -q -- "--midi"; then pass "render --help names --midi"; else fail "render --help"; fi
finish
