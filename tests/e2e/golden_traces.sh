#!/usr/bin/env bash
# Every song the suite ships, and the example score compiled, against its
# golden driver-call trace: what the sequencer tells the FM driver, tick by
# tick, is fixed whatever the driver, the card or the render do with it.
# A changed trace is reviewed against the song, never regenerated blindly.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
GOLD=$SRC/tests/golden
"$BIN/lyrovane-score" "$SRC/assets/example.lvx" --mus "$WORK/example.mus" || fail "the example score does not compile"

# song file | golden trace
TABLE="$SRC/assets/demo.syp      demo.trace
$SRC/assets/boogie.syp    boogie.trace
$SRC/assets/nocturne.syp  nocturne.trace
$SRC/assets/title.syp     title.trace
$SRC/assets/waltz.syp     waltz.trace
$WORK/example.mus         example.trace"

# A song added to assets/ without a row here would go unchecked.
for song in "$SRC"/assets/*.syp "$SRC"/assets/*.SYP; do
    [ -e "$song" ] || continue
    if grep -q "^$song " <<<"$TABLE"; then pass "${song##*/} has a golden trace"; else fail "${song##*/} has no row in the table"; fi
done

while read -r song trace; do
    [ -n "$song" ] || continue
    # (The trace depends on neither the core nor the rate: satoh renders fastest.)
    if ! "$R" "$song" -o "$WORK/out.wav" --core satoh --trace "$WORK/got.trace" --quiet 2>"$WORK/err"; then
        fail "$trace: the render failed: $(cat "$WORK/err")"
    elif diff -q "$GOLD/$trace" "$WORK/got.trace" >/dev/null; then
        pass "$trace: $(wc -l <"$WORK/got.trace") driver calls as golden"
    else
        diff -u "$GOLD/$trace" "$WORK/got.trace" | head -12
        fail "$trace differs"
    fi
done <<<"$TABLE"
finish
