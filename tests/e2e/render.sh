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

if "$R" --help | grep -q "Usage: lyrovane-render"; then pass "--help"; else fail "--help"; fi
finish
