#!/usr/bin/env bash
# The README's tour as a newcomer types it: every "$ " line of its console
# blocks, in order, in a directory holding the suite's songs and example
# score, must succeed; the player's copy is stopped at the end.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"
cd "$WORK"
cp "$SRC"/assets/*.syp "$SRC/assets/example.lvx" .
export PATH="$BIN:$PATH"
mapfile -t commands < <(awk '/^```console$/ {on = 1; next} /^```$/ {on = 0} on && /^\$ / {print substr($0, 3)}' "$SRC/README.md")
[ "${#commands[@]}" -ge 10 ] || fail "the README's tour has ${#commands[@]} commands"
for c in "${commands[@]}"; do
    rc=0
    # shellcheck disable=SC2086 # the README's command, as a shell reads it
    timeout 60 bash -c "$c" >"$WORK/out" 2>"$WORK/err" || rc=$?
    if [ "$rc" = 0 ]; then
        pass "\$ $c: $(head -1 "$WORK/out")"
    else
        fail "\$ $c: status $rc: $(head -3 "$WORK/err")"
    fi
    case $c in
    "lyrovane demo /R") wait_until 5 copy_present || fail "no copy plays after: $c" ;;
    "lyrovane /Q") wait_until 10 copy_gone || fail "the copy stayed after: $c" ;;
    esac
done
for f in demo.wav demo.vgm demo.mid nocturne.flac again.syp captured/demo.syp example.musicxml example.mid back.lvx renders/waltz.wav renders/waltz.vgm waltz.musicxml; do
    if [ -s "$f" ]; then pass "the tour made $f"; else fail "the tour made no $f"; fi
done
stop_copy
finish
