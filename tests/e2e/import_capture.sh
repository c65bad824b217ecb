#!/usr/bin/env bash
# Register captures through lyrovane-import as a user meets it: a song's own
# VGM export comes back as the same notes on the same ticks when rendered
# with the bank the import wrote; the report counts what a song cannot hold;
# bad captures give one line, exit 1 and leave nothing behind.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
I=$BIN/lyrovane-import
PY=/usr/bin/python3

# Note-ons of a render's trace: tick and pitch, sorted.
ons() { awk '$2 == "on" { print $1, $4 }' "$1" | sort -n; }

# A song exported as VGM, named as if it were MIDI (the content decides),
# imported and rendered with its bank: every note-on on the same tick.
for s in demo boogie; do
    "$R" "$SRC/assets/$s.syp" -o "$WORK/$s.wav" --trace "$WORK/$s.trace" --vgm "$WORK/$s.mid" 2>/dev/null
    mkdir "$WORK/$s"
    "$I" "$WORK/$s.mid" -o "$WORK/$s/back.syp" 2>"$WORK/$s.sum"
    "$R" "$WORK/$s/back.syp" --bank "$WORK/$s/lyrovane.bank" -o "$WORK/$s/back.wav" --trace "$WORK/$s/back.trace" 2>/dev/null
    if cmp -s <(ons "$WORK/$s.trace") <(ons "$WORK/$s/back.trace"); then
        pass "$s: $(ons "$WORK/$s.trace" | wc -l) note-ons on the same ticks: $(cat "$WORK/$s.sum")"
    else
        fail "$s: the note-ons differ: $(diff <(ons "$WORK/$s.trace") <(ons "$WORK/$s/back.trace") | head -4 | tr '\n' ' ')"
    fi
done

# A capture of our own making with what a song cannot hold: percussion mode,
# an OPL3 voice, an OPL3 waveform, a pitch bend, a fade, a note shorter than
# a tick, a note 30 cents sharp. Waits in 44100 Hz samples; a tick is 2422.5.
$PY - "$WORK/odd.vgm" <<'PY'
import struct, sys
d = bytearray()
def w(r, v, port=0x5A): d.extend((port, r, v))
def wait(n):
    while n:
        k = min(n, 65535); d.extend(struct.pack("<BH", 0x61, k)); n -= k
for ch in (0, 1):
    for reg, val in ((0x20, 0x01), (0x23, 0x01), (0x40, 0x10), (0x43, 0x00), (0x60, 0xF4), (0x63, 0xF4),
                     (0x80, 0x55), (0x83, 0x55), (0xE0, 0), (0xE3, 0), (0xC0, 0x00)):
        w(reg + ch, val)
w(0xE3, 0x05, 0x5E)              # an OPL3 waveform on the first set
w(0xA0, 0x58); w(0xB0, 0x31)     # a note: key-on
wait(2423 * 4)
w(0x43, 0x10)                    # a fade
w(0xA0, 0x60)                    # a pitch bend
wait(2423 * 4); w(0xB0, 0x11)    # key-off
w(0xA1, 0x6B); w(0xB1, 0x31); wait(300); w(0xB1, 0x11)  # shorter than a tick
wait(2423)
w(0xA1, 0x5F); w(0xB1, 0x31); wait(2423 * 4); w(0xB1, 0x11)  # a sharp note
w(0xBD, 0x20); w(0xBD, 0x30)     # rhythm mode and a bass drum hit
w(0xA0, 0x58, 0x5F); w(0xB0, 0x31, 0x5F)  # an OPL3 voice of the second set
wait(2423 * 2)
d.append(0x66)
h = bytearray(0x80); h[:4] = b"Vgm "
struct.pack_into("<III", h, 4, 0x80 + len(d) - 4, 0x151, 0)
struct.pack_into("<I", h, 0x34, 0x80 - 0x34); struct.pack_into("<I", h, 0x5C, 14318180)
open(sys.argv[1], "wb").write(h + d)
PY
mkdir "$WORK/odd"
"$I" "$WORK/odd.vgm" -o "$WORK/odd/odd.syp" --report 2>"$WORK/odd.rep"
for want in "1 percussion-mode notes left out" "1 notes on OPL3 voices" "1 writes with OPL3-only bits" \
    "1 notes too short for a tick left out" "1 notes changed pitch while sounding" \
    "1 notes changed level while sounding" "1 notes more than 10 cents off their semitone" \
    "a track's volume is one for all its notes"; do
    if grep -q "$want" "$WORK/odd.rep"; then pass "report: $want"; else fail "report lacks '$want': $(cat "$WORK/odd.rep")"; fi
done

# Bad captures: one line, exit 1, nothing written.
$PY - "$WORK" "$WORK/demo.mid" <<'PY'
import struct, sys
w, demo = sys.argv[1], open(sys.argv[2], "rb").read()
def vgm(data, name):
    h = bytearray(0x80); h[:4] = b"Vgm "
    struct.pack_into("<III", h, 4, 0x80 + len(data) - 4, 0x151, 0)
    struct.pack_into("<I", h, 0x34, 0x80 - 0x34); struct.pack_into("<I", h, 0x50, 3579545)
    open(w + "/" + name, "wb").write(h + data)
open(w + "/truncated.vgm", "wb").write(demo[: len(demo) // 2])
vgm(bytes((0x5A, 0xB0, 0x31, 0x5A)), "cut-command.vgm")
vgm(bytes((0x5A, 0xF8, 0x00, 0x66)), "register.vgm")
vgm(bytes((0x5A, 0xB0, 0x31, 0x01, 0x66)), "command.vgm")
dro = b"DBRAWOPL" + struct.pack("<HHIIBBBBBB", 2, 0, 1400, 0, 0, 0, 0, 0xFE, 0xFF, 1) + b"\xB0"
open(w + "/wait.dro", "wb").write(dro + b"\xFF\xFF" * 1400)
open(w + "/short.dro", "wb").write(dro + b"\xFF\xFF" * 10)
open(w + "/register.dro", "wb").write(b"DBRAWOPL" + struct.pack("<HHIII", 0, 1, 0, 4, 0) + b"\xF8\x00\xB0\x31")
PY
# 1 GB, sparse: refused by its size before anything is read.
{ printf 'Vgm '; head -c 60 /dev/zero; } >"$WORK/huge.vgm"
truncate -s 1G "$WORK/huge.vgm"
for f in truncated.vgm cut-command.vgm register.vgm command.vgm wait.dro short.dro register.dro huge.vgm; do
    mkdir "$WORK/out-$f"
    set +e
    if [ -n "${ASAN_OPTIONS:-}" ]; then
        timeout 60 "$I" "$WORK/$f" -o "$WORK/out-$f/x.syp" 2>"$WORK/err"
    else
        (ulimit -v 400000; exec timeout 60 "$I" "$WORK/$f" -o "$WORK/out-$f/x.syp") 2>"$WORK/err"
    fi
    rc=$?
    set -e
    lines=$(wc -l <"$WORK/err")
    if [ "$rc" = 1 ] && [ "$lines" = 1 ] && grep -q "^lyrovane-import: cannot read $WORK/$f: " "$WORK/err" \
        && [ -z "$(ls -A "$WORK/out-$f")" ]; then
        pass "$f: $(cat "$WORK/err")"
    else
        fail "$f: exit $rc, $lines lines, wrote [$(find "$WORK/out-$f" -mindepth 1 -printf "%f ")]: $(head -3 "$WORK/err")"
    fi
done
rm -f "$WORK/huge.vgm"

# Options that mean nothing for the capture are usage errors.
for args in "--imf-rate 700" "--drums 3" "--map 1=2"; do
    set +e
    # shellcheck disable=SC2086 # the options split on purpose
    "$I" "$WORK/demo.mid" -o "$WORK/x.syp" $args 2>"$WORK/err"
    rc=$?
    set -e
    if [ "$rc" = 2 ] && [ ! -e "$WORK/x.syp" ]; then pass "$args: $(head -1 "$WORK/err")"; else fail "$args: exit $rc"; fi
done
finish
