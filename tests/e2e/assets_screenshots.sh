#!/usr/bin/env bash
# The screenshots in docs/ show the artwork as it is compiled in today.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
[ -x "$BIN/art-shots" ] || { echo "art-shots not built"; exit 77; }
command -v compare >/dev/null || { echo "imagemagick missing"; exit 77; }

"$BIN/art-shots" "$WORK" || fail "art-shots failed"
for name in font staff strip figure dialog help1 help2 title1 title2 title3; do
    shot="$WORK/$name.png"
    [ -f "$shot" ] || { fail "$name.png not written"; continue; }
    size=$(identify -format '%wx%h' "$shot")
    if [ "$size" = 960x720 ]; then pass "$name.png is 3x"; else fail "$name.png is $size"; fi
    diff=$(compare -metric AE "$shot" "$SRC/docs/$name.png" null: 2>&1 || true)
    if [ "$diff" = 0 ]; then
        pass "docs/$name.png is current"
    else
        fail "docs/$name.png differs in $diff pixels; run art-shots docs"
    fi
done
finish
