#!/usr/bin/env bash
# The committed artwork and songs are what their generators write today.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v python3 >/dev/null || { echo "python3 missing"; exit 77; }

python3 "$SRC/tools/make_art.py" "$WORK/art"
python3 "$SRC/tools/make_songs.py" all "$WORK/songs"
for f in "$WORK"/songs/*; do
    name=$(basename "$f")
    if cmp -s "$f" "$SRC/assets/$name"; then
        pass "$name"
    else
        fail "$name differs from tools/make_songs.py's output"
    fi
done
for f in "$SRC"/assets/art/*.bin; do
    name=$(basename "$f")
    if cmp -s "$f" "$WORK/art/$name"; then
        pass "art/$name"
    else
        fail "art/$name differs from tools/make_art.py's output"
    fi
done
for f in "$WORK"/art/*; do
    [ -e "$SRC/assets/art/$(basename "$f")" ] || fail "art/$(basename "$f") is written but not committed"
done
finish
