#!/usr/bin/env bash
# The longest songs lyrovane-render plays are the longest the player loads:
# a body of 60000 bytes behind the header (60001 is refused, with the file's
# length), a compiled track ending at offset 60000.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"
R=$BIN/lyrovane-render
cd "$WORK"
python3 "$SONG" full.syp --body-size 60000 0:200:60/4
python3 "$SONG" over.syp --body-size 60001 0:200:60/4
python3 "$SONG" big.syp --body-size 65535 0:200:60/4
python3 "$SONG" wraps.syp --body-size 65536 0:200:60/4
tail -c +85 full.syp > full.mus && printf '\2\2' >> full.mus
head -c 60001 full.mus > edge.mus
# exit|stderr (exactly; empty: none)|song
while IFS='|' read -r want line song; do
    rc=0
    "$R" "$song" -o x.wav --seconds 1 2>err.txt || rc=$?
    if [ "$rc" = "$want" ] && [ "$(cat err.txt)" = "$line" ]; then pass "$song: exit $rc"; else
        fail "$song: exit $rc (wanted $want): $(cat err.txt)"
    fi
done <<'CASES'
0||full.syp
1|lyrovane-render: over.syp: too large for a song (60085 bytes; a song body holds at most 60000)|over.syp
1|lyrovane-render: big.syp: too large for a song (65619 bytes; a song body holds at most 60000)|big.syp
0||edge.mus
1|lyrovane-render: full.mus: too large for a compiled track (60002 bytes)|full.mus
CASES
# The player past either edge of a 16-bit body length: no buffer, as for
# 60001 (its 60000 and 60001 are the player's own tests).
for song in big wraps; do
    out=$("$L" "$song" | tail -n 1)
    if [ "$out" = "Memory allocation error" ] && ! copy_present; then pass "the player: $song.syp, no buffer"; else
        fail "the player on $song.syp: $out"
    fi
done
finish
