#!/usr/bin/env bash
# The playback cursor in the composer's window under Xvfb: during F6 a line
# marks the element sounding and the staff turns its pages with it; P plays
# from the element at the cursor, so the line starts there, under the ^.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
# shellcheck source=lib/composer.sh
. "$(dirname "$0")/lib/composer.sh"
needs_x numlockx python3 import convert
APP_SIGNAL=KILL
start_x
composer_sandbox
# Fourteen sixteenths, a whole note (element 15), five sixteenths: a loop of
# 70 ticks, the whole note sounding for 32 of them (1.8 s).
python3 - <<'PY'
import struct
table = struct.pack("<HHh", 36, 14, 255).ljust(36, b"\0")
s = []
for i in range(20):
    s += [60 + 2 * (i % 6), 1, 32 if i == 14 else 2]
open("tune.lvx", "wb").write(bytes(256) + table + bytes(s + [2]))
PY

KEY_GAP=0.2
# "LINE ARROW CLEFS" of a 3x screenshot, from three rows of it: the x (1x
# units) of the playback line's green under the bass staff, of the ^ under
# the staff (its head's row), each - when there is none, and 1 when the
# bass clef's dots show (the start page).
row() {
    convert "$1" -crop "$2" +repage txt:- \
        | awk -F'[,: ]+' 'NR > 1 {for (i = 2; i <= NF; i++) if ($i ~ /^#/) {print $1, $i; break}}'
}
look() {
    local line arrow clef
    line=$(row "$1" 960x1+0+380 | awk '$2 == "#7DFF7D" {print int($1 / 3); exit}')
    arrow=$(row "$1" 960x1+0+556 | awk '$2 != "#FFFFFF" {print int($1 / 3); exit}')
    clef=$(row "$1" 9x1+66+293 | awk '$2 != "#FFFFFF" {n++} END {print (n > 0 ? 1 : 0)}')
    echo "${line:--} ${arrow:--} $clef"
}

PATH="$WORK/next:$PATH" "$BIN/lyrovane-composer" LVSUITE01 </dev/null >out.txt 2>err.txt &
APID=$!
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no window: $(cat err.txt)"; finish; }
sleep 1
keys F3 Return
sleep 0.5

# F6: the line through a loop and a half (bounded), on more than one place
# and on a page of its own (without the clefs) once it passes the first.
keys F6
seen=""
for i in $(seq 12); do
    import -window "$W" "play$i.png" 2>/dev/null || true
    seen+="$(look "play$i.png");"
    sleep 0.4
done
echo "F6: $seen"
places=$(tr ';' '\n' <<<"$seen" | awk '$1 != "-" {print $1, $3}' | sort -u | wc -l)
if [ "$(tr ';' '\n' <<<"$seen" | awk '$1 == "-"' | wc -l)" = 0 ]; then
    pass "F6: a playback line on every screenshot"
else
    fail "F6: screenshots without the playback line: $seen"
fi
if [ "$places" -ge 3 ]; then pass "F6: the line moves ($places places)"; else fail "F6: the line stays: $seen"; fi
if tr ';' '\n' <<<"$seen" | awk '$1 != "-" && $3 == 0' | grep -q .; then
    pass "F6: the staff turns its page with the music"
else
    fail "F6: the line never left the first page: $seen"
fi
keys F7
import -window "$W" stopped.png 2>/dev/null || true
read -r l _ _ <<<"$(look stopped.png)"
if [ "$l" = - ]; then pass "F7: the line goes"; else fail "F7: a line at $l"; fi

# P with the cursor on the whole note: the line under the ^, on the
# editor's own page.
keys F11
for _ in $(seq 15); do xdotool key Right; sleep 0.05; done
sleep 0.3
keys p
import -window "$W" from.png 2>/dev/null || true
read -r l a _ <<<"$(look from.png)"
if [ "$l" != - ] && [ "$a" != - ] && [ "$l" = $((a + 3)) ]; then
    pass "P plays from the cursor: the line at the cursor's element"
else
    fail "P: the line at $l, the cursor at $a"
fi
keys F7
finish
