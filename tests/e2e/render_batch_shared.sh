#!/usr/bin/env bash
# A batch into a sticky world-writable directory: a song whose output name is
# a link another real user planted there fails in its own line and writes
# nothing through it, while the other songs are made and the user's own link
# is written through, as for a single render.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/second_user.sh
. "$(dirname "$0")/lib/second_user.sh"
R=$BIN/lyrovane-render
second_user lyrovane-bt
# Everyone may reach the area (the other user too), unlike the private $WORK.
AREA=$(mktemp -d /tmp/lyrovane-batch.XXXXXX)
trap 'rm -rf "$WORK" "$AREA"; second_user_remove' EXIT
chmod 755 "$AREA"
cd "$AREA"
for s in demo boogie waltz; do cp "$SRC/assets/$s.syp" "$s.syp"; done
mkdir -m 700 home
printf 'private notes\n' > home/notes.txt
mkdir -m 1777 shared
as_other ln -s "$AREA/home/notes.txt" shared/demo.wav
ln -s "$AREA/home/mine.wav" shared/waltz.wav

set +e
out=$(timeout 120 "$R" demo.syp boogie.syp waltz.syp --out-dir shared -j 3 --seconds 1 --vgm 2>&1)
rc=$?
set -e
want="lyrovane-render: cannot write shared/demo.wav: a symbolic link of another user (uid $OUID) in a shared directory"
if [ "$rc" = 1 ] && [ "$out" = "$want" ]; then pass "the planted link: exit 1, one line"; else
    fail "planted link: exit $rc: $out"
fi
if [ "$(cat home/notes.txt)" = "private notes" ] && [ ! -e shared/demo.vgm ]; then
    pass "nothing written through it, nor the song's other output"
else
    fail "through the link: $(head -c 40 home/notes.txt | od -c | head -2); $(ls shared)"
fi
is_wav() { [ "$(head -c 4 "$1" 2>/dev/null)" = RIFF ]; }
if is_wav shared/boogie.wav && [ -s shared/boogie.vgm ] && is_wav home/mine.wav && [ -L shared/waltz.wav ]; then
    pass "the other songs are made, the user's own link written through"
else
    fail "others: $(ls -l shared home)"
fi
finish
