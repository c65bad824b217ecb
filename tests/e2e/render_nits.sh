#!/usr/bin/env bash
# lyrovane-render's small promises: a damaged IBK is refused in one line, the
# unplayable records of a bank are one warning, --normalize needs the WAV it
# amplifies, --dump-bank onto a device is refused by name, and the progress
# line fits the terminal (no wrap, no stale lines).
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
SONG=$SRC/assets/demo.syp
cd "$WORK" || exit 1

"$R" --dump-bank good.ibk || fail "--dump-bank good.ibk: exit $?"
python3 - <<'PY'
d = bytearray(open("good.ibk", "rb").read())
bad = bytearray(d)
bad[0] = ord("J")
open("head.ibk", "wb").write(bad)
for i in (3, 5, 9):
    d[4 + 16 * i:4 + 16 * (i + 1)] = bytes(16)
open("empty.ibk", "wb").write(d)
PY

# rc|stderr pattern|arguments (one line of stderr unless rc is 2: usage adds its hint)
while IFS='|' read -r want pattern args; do
    rc=0
    # shellcheck disable=SC2086 # the arguments are words
    "$R" $args >/dev/null 2>err.txt || rc=$?
    lines=$(wc -l <err.txt)
    expect_lines=1
    [ "$want" = 2 ] && expect_lines=2
    if [ "$rc" = "$want" ] && grep -q -- "$pattern" err.txt && [ "$lines" = "$expect_lines" ]; then
        pass "$args: exit $rc, $(head -1 err.txt)"
    else
        fail "$args: exit $rc (want $want), $lines lines: $(cat err.txt)"
    fi
done <<EOT
1|head.ibk: not an IBK file|$SONG -o x.wav --seconds 1 --bank head.ibk
0|instruments 3, 5, 9 keep their built-in voices|$SONG -o x.wav --seconds 1 --bank empty.ibk
1|/dev/full: cannot write: not a regular file|--dump-bank /dev/full
2|--normalize needs -o|$SONG --midi x.mid --normalize
EOT

# The progress line on a terminal 40 columns wide: every redraw fits in 39.
python3 - "$R" "$SRC/assets/nocturne.syp" <<'PY' >progress.txt || fail "progress: $(cat progress.txt)"
import fcntl, os, pty, select, struct, sys, termios, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1], sys.argv[2], "-o", "p.wav", "--normalize"])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 40, 0, 0))
out, deadline = b"", time.time() + 120
while time.time() < deadline:
    r, _, _ = select.select([fd], [], [], 1)
    if r:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
os.waitpid(pid, 0)
lines = [s.replace(b"\x1b[K", b"") for s in out.replace(b"\n", b"\r").split(b"\r")]
drawn = [s for s in lines if s]
widest = max((len(s) for s in drawn), default=0)
print("%d redraws, widest %d columns" % (len(drawn), widest))
sys.exit(0 if drawn and widest <= 39 else 1)
PY
pass "progress: $(cat progress.txt)"

# The VGM tag's title is the file name in UTF-16: a byte of it that is no
# UTF-8 is U+FFFD, so an overlong A is not written as an A.
cp "$SONG" "$(printf 'x\301\201y.syp')"
"$R" "$(printf 'x\301\201y.syp')" -o named.wav --seconds 1 --vgm named.vgm 2>/dev/null || fail "odd name: exit $?"
if title=$(python3 - named.vgm <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
gd3 = 0x14 + struct.unpack_from("<I", d, 0x14)[0]
title = d[gd3 + 12:].decode("utf-16-le").split("\0")[0]
print(ascii(title))
sys.exit(0 if title == "x\ufffd\ufffdy" else 1)
PY
); then
    pass "a name that is no UTF-8 in the VGM tag: $title"
else
    fail "VGM tag title of a name that is no UTF-8: $title"
fi
finish
