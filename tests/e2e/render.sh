#!/usr/bin/env bash
# lyrovane-render as a user meets it: repeatable output, the trace, bad input.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
mkdir -p "${LYROVANE_TMP:-/tmp}"

# Two renders of the same song are byte-identical.
"$R" "$SRC/assets/demo.syp" -o "$WORK/a.wav" --seconds 8
"$R" "$SRC/assets/demo.syp" -o "$WORK/b.wav" --seconds 8
if cmp -s "$WORK/a.wav" "$WORK/b.wav"; then pass "renders are identical"; else fail "two renders differ"; fi
if [ "$(stat -c %s "$WORK/a.wav")" = $((44 + 8 * 49716 * 2)) ]; then
    pass "8 s at 49716 Hz mono"
else
    fail "wrong length"
fi

# Without --repeat the render ends one second after the song.
"$R" "$SRC/assets/demo.syp" -o "$WORK/full.wav"
len=$(stat -c %s "$WORK/full.wav")
if [ "$len" -gt $((44 + 28 * 49716 * 2)) ] && [ "$len" -lt $((44 + 31 * 49716 * 2)) ]; then
    pass "demo ends after its 28 s plus release"
else
    fail "demo length $len"
fi

# The trace of one chord and a rest, repeated, is the golden one.
make_syp "$WORK/chord.syp" 12 0 0 0 255 0 0 0 0 0 0 0 60 64 67 1 8 1 4 2
"$R" "$WORK/chord.syp" -o "$WORK/chord.wav" --repeat --seconds 1.5 --trace "$WORK/chord.trace"
if diff -u "$SRC/tests/golden/chord_rest.trace" "$WORK/chord.trace"; then pass "golden trace"; else fail "trace differs"; fi
# The whole demo song: every driver call on its tick, as reviewed.
"$R" "$SRC/assets/demo.syp" -o "$WORK/demo.wav" --trace "$WORK/demo.trace"
if diff -q "$SRC/tests/golden/demo.trace" "$WORK/demo.trace" >/dev/null; then pass "demo trace"; else
    diff -u "$SRC/tests/golden/demo.trace" "$WORK/demo.trace" | head -20; fail "demo trace differs"; fi
# LYROVANE_TRACE appends the same lines.
LYROVANE_TRACE="$WORK/env.trace" "$R" "$WORK/chord.syp" -o "$WORK/chord.wav" --repeat --seconds 1.5
if cmp -s "$WORK/chord.trace" "$WORK/env.trace"; then pass "LYROVANE_TRACE"; else fail "LYROVANE_TRACE differs"; fi

# A compiled track plays as a body.
tail -c +85 "$WORK/chord.syp" > "$WORK/chord.mus"
"$R" "$WORK/chord.mus" -o "$WORK/mus.wav" --repeat --seconds 1.5
if cmp -s "$WORK/chord.wav" "$WORK/mus.wav"; then pass ".mus plays as its body"; else fail ".mus differs"; fi

# Bad input: one clear line on stderr and exit code 1; usage errors exit 2.
expect() {
    local code=$1 pattern=$2; shift 2
    set +e; out=$("$R" "$@" 2>&1 >/dev/null); rc=$?; set -e
    lines=$(printf "%s\n" "$out" | wc -l)
    if [ "$rc" = "$code" ] && { [ "$code" != 1 ] || [ "$lines" = 1 ]; } && grep -q -- "$pattern" <<<"$out"; then
        pass "$pattern -> $code"
    else
        fail "expected exit $code and one line with '$pattern', got $rc: $out"
    fi
}
printf 'XYZ%081d' 0 > "$WORK/magic.syp"; printf '\0\0\0\0\0\0' >> "$WORK/magic.syp"
printf 'LVS1234' > "$WORK/short.syp"
head -c 70000 /dev/zero | sed 's/^/LVS/' > "$WORK/huge.syp"
mkdir "$WORK/dir.syp"
expect 1 "no such file" "$WORK/missing.syp" -o "$WORK/x.wav"
expect 1 "is a directory" "$WORK/dir.syp" -o "$WORK/x.wav"
expect 1 "not a song file" "$WORK/magic.syp" -o "$WORK/x.wav"
expect 1 "too short" "$WORK/short.syp" -o "$WORK/x.wav"
expect 1 "too large" "$WORK/huge.syp" -o "$WORK/x.wav"
if [ ! -e "$WORK/x.wav" ]; then pass "no output left behind on bad input"; else fail "bad input wrote $WORK/x.wav"; fi
expect 2 "no output file" "$SRC/assets/demo.syp"
expect 2 "unknown core" "$SRC/assets/demo.syp" -o "$WORK/x.wav" --core opl9
expect 2 "--volume" "$SRC/assets/demo.syp" -o "$WORK/x.wav" --volume 300
expect 2 "must all be different" "$SRC/assets/demo.syp" -o "$WORK/x.wav" --vgm "$WORK/x.wav"

# A failed render leaves an existing output whole.
cp "$WORK/a.wav" "$WORK/keep.wav"
expect 1 "not a song file" "$WORK/magic.syp" -o "$WORK/keep.wav"
if cmp -s "$WORK/a.wav" "$WORK/keep.wav"; then pass "old output kept"; else fail "old output damaged"; fi

if "$R" --help | grep -q "Usage: lyrovane-render"; then
    pass "--help"
else
    fail "--help"
fi

# The length is the same at every rate: the tail after the tick on which
# the song ended (chord.syp without repeat ends on tick 13, two 8- and 4-tick
# chords) rings out in whole 10 ms windows, at most 2 s, decided at the chip's
# rate; so the samples are ceil(K * rate / 100) for one K at every rate.
K=
for rate in 49716 8000 44100; do
    "$R" "$WORK/chord.syp" -o "$WORK/len-$rate.wav" --rate $rate
    frames=$((($(stat -c %s "$WORK/len-$rate.wav") - 44) / 2))
    tick13=$(((13 * 65536 * rate + 1193181) / 1193182))
    [ -n "$K" ] || K=$(((frames * 100 + rate / 2) / rate))
    want=$(((K * rate + 99) / 100))
    if [ "$frames" = "$want" ] && [ "$frames" -gt "$tick13" ] && [ "$frames" -le $((tick13 + 2 * rate + rate / 100)) ]; then
        pass "--rate $rate: $frames samples, $K windows of 10 ms, past tick 13 by at most 2 s"
    else
        fail "--rate $rate: $frames samples, wanted $want ($K windows), past tick 13 ($tick13)"
    fi
done

# --gain, --normalize, --stereo: what the WAV holds.
peak() { python3 -c 'import sys, wave, struct
w = wave.open(sys.argv[1]); n = w.getnframes() * w.getnchannels()
s = struct.unpack("<%dh" % n, w.readframes(w.getnframes()))
print(w.getnchannels(), max(abs(x) for x in s), s[0::w.getnchannels()] == s[w.getnchannels() - 1::w.getnchannels()])' "$1"; }
"$R" "$SRC/assets/demo.syp" -o "$WORK/plain.wav" --seconds 6
"$R" "$SRC/assets/demo.syp" -o "$WORK/gain.wav" --seconds 6 --gain 6.0206
"$R" "$SRC/assets/demo.syp" -o "$WORK/norm.wav" --seconds 6 --normalize
"$R" "$SRC/assets/demo.syp" -o "$WORK/st.wav" --seconds 6 --stereo
read -r _ p0 _ < <(peak "$WORK/plain.wav")
read -r _ pg _ < <(peak "$WORK/gain.wav")
read -r _ pn _ < <(peak "$WORK/norm.wav")
read -r ch ps same < <(peak "$WORK/st.wav")
if [ $((pg - 2 * p0)) -ge -1 ] && [ $((pg - 2 * p0)) -le 1 ]; then
    pass "--gain 6 dB doubles the peak ($p0 -> $pg)"
else
    fail "--gain: $p0 -> $pg"
fi
if [ "$pn" -ge 29150 ] && [ "$pn" -le 29210 ]; then
    pass "--normalize puts the peak at -1 dBFS ($pn)"
else
    fail "--normalize: $pn"
fi
if [ "$ch" = 2 ] && [ "$ps" = "$p0" ] && [ "$same" = True ]; then
    pass "--stereo: the same samples in two channels"
else
    fail "--stereo: $ch channels, peak $ps, same $same"
fi
expect 2 "do not go together" "$SRC/assets/demo.syp" -o "$WORK/x.wav" --gain 3 --normalize
expect 2 "--gain takes" "$SRC/assets/demo.syp" -o "$WORK/x.wav" --gain loud

# A song with nothing to play says so; no progress line when stderr is no terminal.
make_syp "$WORK/none.syp" 0 0 0 0 0 0
"$R" "$WORK/none.syp" -o "$WORK/none.wav" --seconds 1 2>"$WORK/none.err"
if grep -q "has no track: nothing to play" "$WORK/none.err"; then
    pass "a song without tracks is named"
else
    fail "no warning: $(cat "$WORK/none.err")"
fi
make_syp "$WORK/hollow.syp" 12 0 0 0 255 0 0 0 0 0 0 0 2
"$R" "$WORK/hollow.syp" -o "$WORK/hollow.wav" --repeat --seconds 1 2>"$WORK/hollow.err"
if grep -q "plays no note" "$WORK/hollow.err"; then
    pass "a song of empty streams is named"
else
    fail "no warning: $(cat "$WORK/hollow.err")"
fi
"$R" "$WORK/chord.syp" -o "$WORK/q.wav" 2>"$WORK/q.err"
if [ ! -s "$WORK/q.err" ]; then
    pass "nothing on stderr when it is no terminal"
else
    fail "stderr: $(cat "$WORK/q.err")"
fi
# On a terminal: one progress line, redrawn in place and removed at the end.
if command -v script >/dev/null; then
    script -qec "'$R' '$SRC/assets/demo.syp' -o '$WORK/t.wav' --seconds 20 >/dev/null" "$WORK/tty.log" >/dev/null </dev/null || true
    if grep -q "of 20.0 s" "$WORK/tty.log" && grep -q $'\r\033\[K' "$WORK/tty.log"; then
        pass "a progress line on a terminal, cleared at the end"
    else
        fail "no progress line: $(head -c 200 "$WORK/tty.log" | cat -v)"
    fi
    script -qec "'$R' '$SRC/assets/demo.syp' -o '$WORK/t.wav' --seconds 20 --quiet >/dev/null" "$WORK/tty2.log" >/dev/null </dev/null || true
    if ! grep -q "real time" "$WORK/tty2.log"; then
        pass "--quiet: no progress line"
    else
        fail "--quiet drew a progress line"
    fi
fi
finish
