#!/usr/bin/env bash
# On a terminal, a render that --seconds stops before the song's end says so
# in one line: where it stopped, of the song's own length; a repeating song
# and one that ended in time say their own. Nothing of it with --quiet or
# when stderr is no terminal.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
cd "$WORK"
command -v script >/dev/null || { echo "skip: no script(1) for a terminal"; exit 77; }
unset LYROVANE_TRACE
cp "$SRC/assets/demo.syp" demo.syp
# The longest a body holds: 19990 one-note chords of 255 ticks, 77:46:20.
python3 - <<'PY'
import struct
body = bytearray(12)
struct.pack_into("<HHh", body, 0, 12, 0, 100)
body += bytes([60, 1, 255]) * 19990 + bytes([2])
open("long.syp", "wb").write(b"LVS" + bytes(81) + body)
PY
# What the render leaves on the terminal, its redraws taken apart.
on_terminal() {
    script -qec "$*" tty.log >/dev/null </dev/null || true
    tr '\r' '\n' <tty.log | sed 's/\x1b\[K//g' | grep -a "^lyrovane-render: .*stopped" || true
}
# arguments|the line wanted (empty: none)
while IFS='|' read -r args want; do
    got=$(on_terminal "'$R' $args")
    if [ "$got" = "$want" ]; then pass "$args: ${want:-no line}"; else fail "$args: got '$got', wanted '$want'"; fi
done <<'CASES'
demo.syp -o x.wav --seconds 20|lyrovane-render: demo.syp: stopped at 0:20 of 0:28
demo.syp -o x.wav --seconds 28.1|lyrovane-render: demo.syp: stopped at 0:28.1 of 0:28.2
demo.syp --midi x.mid --seconds 3|lyrovane-render: demo.syp: stopped at 0:03 of 0:28
long.syp -o x.wav --seconds 1|lyrovane-render: long.syp: stopped at 0:01 of 77:46:20
demo.syp -o x.wav --seconds 4 --repeat|lyrovane-render: demo.syp: stopped at 0:04; with --repeat it plays without end
demo.syp -o x.wav --seconds 40|
demo.syp -o x.wav --seconds 20 --quiet|
CASES
"$R" demo.syp -o x.wav --seconds 20 2>err.txt
if [ ! -s err.txt ]; then pass "nothing when stderr is no terminal"; else fail "stderr: $(cat err.txt)"; fi
finish
