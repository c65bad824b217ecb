#!/usr/bin/env bash
# Instrument banks as a user meets them: the built-in bank dumped as IBK and
# loaded back renders the same with every core; an SBI of our own for
# instrument 14 changes the render, the player's output and the register
# writes; bad files and bad bank lines give one line each, never a crash,
# a hang or a silent render.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
R=$BIN/lyrovane-render
cd "$WORK"
export XDG_CONFIG_HOME=$WORK/config
unset LYROVANE_BANK

# A tune on channel 14 (instrument 14) and one on several channels.
python3 "$SONG" tune14.syp 14:255:60+64+67/6,62/4,72/8
python3 "$SONG" mixed.syp 0:255:48/4,55/4 7:200:36/8 14:255:72+76/4,74/4 13:255:67/8

# Our own SBI: "SBI" 1Ah, name, the 11 register bytes in file order
# (20h 23h 40h 43h 60h 63h 80h 83h E0h E3h C0h), five reserved bytes.
sbi() { # OUT NAME B0..B10 [SIZE]
    python3 - "$@" <<'PY'
import sys
out, name, regs = sys.argv[1], sys.argv[2].encode(), [int(x, 0) for x in sys.argv[3:14]]
size = int(sys.argv[14]) if len(sys.argv) > 14 else 52
data = (b"SBI\x1a" + name.ljust(32, b"\0")[:32] + bytes(regs)).ljust(size, b"\0")[:size]
open(out, "wb").write(data)
PY
}
MINE=(0x22 0x31 0x1D 0x02 0xC6 0xA3 0x37 0x58 0x02 0x01 0x0B)
sbi mine.sbi "home made bell" "${MINE[@]}"

# 1. Round trip: the dump loaded back, as a whole IBK or line by line, renders
# byte-identical to the built-in bank with every core.
if "$R" --dump-bank builtin.ibk && [ "$(stat -c %s builtin.ibk)" = 3204 ]; then
    pass "--dump-bank writes 3204 bytes"
else
    fail "--dump-bank"
fi
for i in $(seq 0 15); do echo "$i builtin.ibk:$i"; done > lines.bank
for core in nuked woody satoh ken; do
    "$R" mixed.syp -o "b-$core.wav" --core "$core" --seconds 4
    "$R" mixed.syp -o "i-$core.wav" --core "$core" --seconds 4 --bank builtin.ibk
    "$R" mixed.syp -o "l-$core.wav" --core "$core" --seconds 4 --bank lines.bank 2>err.txt
    if cmp -s "b-$core.wav" "i-$core.wav" && cmp -s "b-$core.wav" "l-$core.wav" && [ ! -s err.txt ]; then
        pass "$core: the dumped bank renders byte-identical"
    else
        fail "$core: the dumped bank renders differently $(cat err.txt)"
    fi
done
# What it dumps is the bank in use: built-in again after going through it.
if "$R" --dump-bank again.ibk --bank lines.bank && cmp -s builtin.ibk again.ibk; then
    pass "dump of the loaded bank"
else
    fail "dumping the loaded bank gives other bytes"
fi

# 2. Our SBI for instrument 14: another sound, the same driver calls, and the
# register stream carries its bytes.
echo "14 MINE.SBI   # found whatever the case" > my.bank
"$R" tune14.syp -o builtin.wav --vgm builtin.vgm --trace builtin.trace
"$R" tune14.syp -o mine.wav --vgm mine.vgm --trace mine.trace --bank my.bank 2>err.txt
if [ ! -s err.txt ]; then pass "my.bank loads without a word"; else fail "my.bank: $(cat err.txt)"; fi
if cmp -s builtin.wav mine.wav; then
    fail "the SBI did not change the render"
else
    pass "the SBI changes the render"
fi
if cmp -s builtin.trace mine.trace; then pass "the driver's trace is unchanged"; else fail "the trace changed"; fi
# (register, value) pairs of a VGM's YM3812 writes.
vgm_writes() {
    python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
i = 0x34 + struct.unpack_from("<I", d, 0x34)[0]
while i < len(d):
    c = d[i]
    if c == 0x5A: print("%02X=%02X" % (d[i + 1], d[i + 2])); i += 3
    elif c == 0x61: i += 3
    elif c in (0x62, 0x63) or 0x70 <= c <= 0x7F: i += 1
    elif c == 0x66: break
    else: sys.exit("unknown VGM command %02X at %d" % (c, i))
PY
}
vgm_writes mine.vgm > mine.writes
vgm_writes builtin.vgm > builtin.writes
# Voice 0 takes the first note: modulator slot 0 (20h...), carrier slot 3 (23h...).
set -- "${MINE[@]}"
want="20=${1#0x} 23=${2#0x} 40=${3#0x} 43=${4#0x} 60=${5#0x} 63=${6#0x} 80=${7#0x} 83=${8#0x} E0=${9#0x} E3=${10#0x} C0=${11#0x}"
missing=""
for w in $want; do grep -qx "$w" mine.writes || missing="$missing $w"; done
if [ -z "$missing" ]; then
    pass "the register writes carry the SBI's eleven bytes"
else
    fail "writes missing:$missing"
fi
if grep -qx "20=22" builtin.writes; then
    fail "the built-in render wrote the SBI's 20h byte"
else
    pass "the built-in render does not"
fi

# The same bank found by each way a program finds it, and the same sound.
LYROVANE_BANK=$WORK/my.bank "$R" tune14.syp -o env.wav
if cmp -s mine.wav env.wav; then pass "LYROVANE_BANK"; else fail "LYROVANE_BANK renders differently"; fi
mkdir -p config/lyrovane sub
cp mine.sbi config/lyrovane/
echo "14 mine.sbi" > config/lyrovane/lyrovane.bank
(cd sub && "$R" ../tune14.syp -o ../xdg.wav)
if cmp -s mine.wav xdg.wav; then
    pass "\$XDG_CONFIG_HOME/lyrovane/lyrovane.bank, files beside it"
else
    fail "XDG bank"
fi
cp mine.sbi my.bank sub/ && mv sub/my.bank sub/lyrovane.bank
rm config/lyrovane/mine.sbi # the current directory's bank comes first
(cd sub && "$R" ../tune14.syp -o ../cwd.wav 2>../err.txt)
if cmp -s mine.wav cwd.wav && [ ! -s err.txt ]; then
    pass "./lyrovane.bank before XDG"
else
    fail "cwd bank: $(cat err.txt)"
fi
if (cd sub && "$R" --help) | grep -q "^Bank in use: lyrovane.bank (the current directory): 14 from MINE.SBI$"; then
    pass "--help says which bank is in use"
else
    fail "--help: $(cd sub && "$R" --help | tail -1)"
fi
rm -r config/lyrovane sub

# 3. Bad files for --bank: one line, exit 1, no output written.
mkfifo fifo.bank
mkdir dir.bank
head -c 70000 /dev/zero | tr '\0' '#' > huge.bank
head -c 3000 builtin.ibk > short.ibk
expect_bad_bank() { # PATTERN FILE
    set +e; out=$(timeout 20 "$R" tune14.syp -o bad.wav --bank "$2" 2>&1 >/dev/null); rc=$?; set -e
    if [ "$rc" = 1 ] && [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] && grep -q -- "$1" <<<"$out" && [ ! -e bad.wav ]; then
        pass "--bank $2: $1"
    else
        fail "--bank $2: exit $rc, [$out]"
    fi
}
expect_bad_bank "missing.bank: no such file" missing.bank
expect_bad_bank "is a directory" dir.bank
expect_bad_bank "not a regular file" fifo.bank
expect_bad_bank "not a regular file" /dev/zero
expect_bad_bank "too large for a bank description" huge.bank
expect_bad_bank "too short for an IBK file" short.ibk
expect_bad_bank "an SBI file is one instrument" mine.sbi

# Bad lines: one warning naming the line, the render goes on with the
# built-in voice for that instrument (so it sounds as the built-in bank).
sbi opl3.sbi "opl3 wave" 0x22 0x31 0x1D 0x02 0xC6 0xA3 0x37 0x58 0x04 0x01 0x0B
sbi cut.sbi "cut" "${MINE[@]}" 40
sbi long.sbi "long" "${MINE[@]}" 60
sbi c0.sbi "c0 bits" 0x22 0x31 0x1D 0x02 0xC6 0xA3 0x37 0x58 0x02 0x01 0xCB
printf 'SBJ\032' > magic.sbi && head -c 48 /dev/zero >> magic.sbi
"$R" tune14.syp -o builtin.wav
while IFS='|' read -r line pattern; do
    printf '# bank\n%s\n' "$line" > bad.bank
    set +e; out=$(timeout 20 "$R" tune14.syp -o bad.wav --bank bad.bank 2>&1 >/dev/null); rc=$?; set -e
    if [ "$rc" = 0 ] && [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] && grep -q -- "bad.bank:2: .*$pattern" <<<"$out" &&
        cmp -s builtin.wav bad.wav; then
        pass "line '$line': $pattern"
    else
        fail "line '$line': exit $rc, [$out]"
    fi
    rm -f bad.wav
done <<'CASES'
16 mine.sbi|instrument 16 is not one of 0..15
fourteen mine.sbi|expected "N FILE.SBI"
14|expected
14 missing.sbi|missing.sbi: no such file; instrument 14 keeps its built-in voice
14 dir.bank|is a directory
14 fifo.bank|not a regular file
14 /dev/zero|not a regular file
14 huge.bank|too long for an SBI or IBK file
14 cut.sbi|too short for an SBI file
14 long.sbi|too long for an SBI file
14 magic.sbi|not an SBI file
14 opl3.sbi|OPL3 waveform
14 c0.sbi|bits 6-7
14 builtin.ibk|a bank of 128 instruments: name one as builtin.ibk:INDEX
14 builtin.ibk:128|index 128 is not one of 0..127
14 builtin.ibk:100|attack rate is 0: the instrument would never sound
14 mine.sbi:2|is one instrument (SBI)
14 builtin:16|not a built-in voice
CASES
# A bank the environment names that cannot be read: one line, the built-in bank.
set +e; out=$(LYROVANE_BANK=$WORK/missing.bank "$R" tune14.syp -o env.wav 2>&1 >/dev/null); rc=$?; set -e
if [ "$rc" = 0 ] && [ "$out" = "lyrovane-render: LYROVANE_BANK=$WORK/missing.bank: no such file; the built-in bank plays" ] &&
    cmp -s builtin.wav env.wav; then
    pass "LYROVANE_BANK missing: one line, the built-in bank"
else
    fail "LYROVANE_BANK missing: $rc [$out]"
fi
# --dump-bank to a place it cannot write: one line, exit 1.
set +e; out=$("$R" --dump-bank dir.bank 2>&1); rc=$?; set -e
if [ "$rc" = 1 ] && [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] && grep -q "cannot write" <<<"$out"; then
    pass "--dump-bank onto a directory"
else
    fail "--dump-bank onto a directory: $rc [$out]"
fi

# 4. The player's resident copy loads the same bank the same way: its real
# output (SDL's disk driver) is the render with that bank, sample for sample
# from the first sound on.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0
same_as_render() { # RAW WAV
    python3 - "$1" "$2" <<'PY'
import sys, array
live = array.array("h", open(sys.argv[1], "rb").read())
ref = array.array("h", open(sys.argv[2], "rb").read()[44:])
first = lambda a: next(i for i, s in enumerate(a) if s)
lead = first(live) - first(ref)
n = min(len(live) - lead, len(ref))
sys.exit(0 if lead >= 0 and n > 49716 // 2 and live[lead:lead + n] == ref[:n] else 1)
PY
}
play_and_wait() { # RAW BANK [SWITCH]
    SDL_DISKAUDIOFILE=$1 LYROVANE_BANK=$2 "$L" tune14 ${3:+"$3"} > out.txt 2> err.txt
    wait_until 20 copy_gone || fail "the copy did not end"
}
play_and_wait mine.raw "$WORK/my.bank"
if grep -q "^Playing TUNE14.SYP" out.txt && [ ! -s err.txt ]; then
    pass "the player plays with my.bank"
else
    fail "player: $(cat out.txt err.txt)"
fi
if same_as_render mine.raw mine.wav; then
    pass "the player's output is the render with the SBI"
else
    fail "the player's output is not the render with my.bank"
fi
if same_as_render mine.raw builtin.wav; then fail "the player played the built-in voice"; fi
printf '3 missing.sbi\n14 mine.sbi\n' > half.bank
play_and_wait half.raw "$WORK/half.bank"
if [ "$(cat err.txt)" = "lyrovane: $WORK/half.bank:1: missing.sbi: no such file; instrument 3 keeps its built-in voice" ]; then
    pass "player: one warning naming the line"
else
    fail "player warnings: [$(cat err.txt)]"
fi
if same_as_render half.raw mine.wav; then
    pass "player: the good line still counts"
else
    fail "player: half.bank output"
fi
play_and_wait quiet.raw "$WORK/half.bank" /M
if [ ! -s err.txt ] && [ ! -s out.txt ]; then
    pass "player /M: no word"
else
    fail "player /M: [$(cat out.txt err.txt)]"
fi
play_and_wait gone.raw "$WORK/missing.bank"
if grep -q "^lyrovane: LYROVANE_BANK=$WORK/missing.bank: no such file; the built-in bank plays$" err.txt &&
    [ "$(wc -l < err.txt)" = 1 ] && same_as_render gone.raw builtin.wav; then
    pass "player: a missing bank, one line, the built-in bank"
else
    fail "player missing bank: [$(cat err.txt)]"
fi
finish
