#!/usr/bin/env bash
# Z zooms the composer's staff out under Xvfb: about twice as many notes on
# the screen (13 instead of 7 after the clefs), every staff line as thick as
# before, in every scaling mode; Z again is the usual view.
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
# Thirty quarter notes on G4 (their heads' rows 57-63).
python3 - <<'PY'
import struct
table = struct.pack("<HHh", 36, 14, 255).ljust(36, b"\0")
open("many.lvx", "wb").write(bytes(256) + table + bytes([67, 1, 8] * 30 + [2]))
PY

KEY_GAP=0.25
row() {
    convert "$1" -crop "$2" +repage txt:- \
        | awk -F'[,: ]+' 'NR > 1 {for (i = 2; i <= NF; i++) if ($i ~ /^#/) {print $1, $i; break}}'
}
# Window row of screen row $1: the integer mode shows 600 rows between
# bars, the others 720.
wrow() { if [ "$LYROVANE_SCALE_MODE" = integer ]; then echo $((60 + $1 * 3)); else echo $(($1 * 18 / 5 + 1)); fi; }
# The heads right of the clefs (x 100 on), as runs of colour on a row
# through the G4 heads below their line (62).
heads() { row "$1" "660x1+300+$(wrow 62)" | awk '$2 != "#FFFFFF" {if ($1 != last + 1) n++; last = $1} END {print n + 0}'; }
# The thickness of each staff line in the window's column 900 (x 300, where
# no note stands), above the strip.
lines() {
    convert "$1" -crop "1x$(($2 * 150 / 200))+900+0" +repage txt:- \
        | awk -F'[,: ]+' 'NR > 1 {for (i = 2; i <= NF; i++) if ($i ~ /^#/) {if ($i == "#000000") print $2; break}}' \
        | awk 'NR == 1 || $1 != last + 1 {if (NR > 1) out = out run(last - first + 1); first = $1} {last = $1}
               function run(n) {return n < 10 ? n " " : ""}
               END {out = out run(last - first + 1); sub(/ $/, "", out); print out}'
}

for mode in sharp nearest integer; do
    export LYROVANE_SCALE_MODE=$mode
    PATH="$WORK/next:$PATH" "$BIN/lyrovane-composer" LVSUITE01 </dev/null >out.txt 2>err.txt &
    APID=$!
    W=$(window_of "$APID")
    [ -n "$W" ] || { fail "$mode: no window: $(cat err.txt)"; finish; }
    sleep 1
    keys F3 Return
    sleep 0.4
    import -window "$W" wide.png 2>/dev/null || true
    keys z
    sleep 0.3
    import -window "$W" narrow.png 2>/dev/null || true
    keys z
    sleep 0.3
    import -window "$W" back.png 2>/dev/null || true
    h=$(identify -format '%h' wide.png)
    n1=$(heads wide.png) n2=$(heads narrow.png) n3=$(heads back.png)
    if [ "$n2" -ge $((2 * n1 - 1)) ] && [ "$n1" -ge 6 ] && [ "$n3" = "$n1" ]; then
        pass "$mode: $n1 notes shown, $n2 zoomed out, $n3 again"
    else
        fail "$mode: $n1 notes, $n2 zoomed out, $n3 again"
    fi
    # The ten staff lines, each as thick zoomed out as before.
    l1=$(lines wide.png "$h") l2=$(lines narrow.png "$h")
    if [ "$l1" = "$l2" ] && [ "$(wc -w <<<"$l2")" = 10 ]; then
        pass "$mode: the staff lines as thick zoomed out ($l2)"
    else
        fail "$mode: staff lines [$l1] then [$l2]"
    fi
    kill -KILL "$APID" 2>/dev/null || true
    wait "$APID" 2>/dev/null || true
    APID=
done
finish
