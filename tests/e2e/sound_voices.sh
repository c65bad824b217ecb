#!/usr/bin/env bash
# A note never restarts a voice that still rings while another voice is
# idle: in the VGM export of every shipped song, at most 5 % of the key-ons
# fall on a voice keyed off less than 10 ms before while another voice had
# been silent for 100 ms (a restart steps the output and loses the release).
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
COUNT=$SRC/tests/e2e/lib/voice_restarts.py
n=0
for song in "$SRC"/assets/*.syp; do
    name=$(basename "$song" .syp)
    # (The register stream does not depend on the core: satoh renders fastest.)
    "$BIN/lyrovane-render" "$song" -o "$WORK/$name.wav" --core satoh --vgm "$WORK/$name.vgm" --quiet
    read -r _ ons restarts share < <(python3 "$COUNT" "$WORK/$name.vgm")
    n=$((n + 1))
    if [ "$ons" -lt 50 ]; then
        fail "$name: only $ons key-ons in its VGM"
    elif [ $((restarts * 100)) -le $((ons * 5)) ]; then
        pass "$name: $restarts of $ons note-ons restart a ringing voice ($share %)"
    else
        fail "$name: $restarts of $ons note-ons restart a ringing voice ($share %) while another is idle"
    fi
done
[ "$n" -ge 5 ] || fail "only $n shipped songs found"
finish
