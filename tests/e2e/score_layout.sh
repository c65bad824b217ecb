#!/usr/bin/env bash
# lyrovane-score takes only scores: a WAV, a text, 2 GB of zeros, a cut or
# damaged score are refused with one line and exit 1, and nothing is
# written; every real score still converts. Its outputs are all new or all
# old.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
cd "$WORK"
S=$BIN/lyrovane-score
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_TRACE
cp "$SRC/assets/example.lvx" a.lvx

# Real material that is no score.
"$BIN/lyrovane-render" "$SRC/assets/demo.syp" -o long.wav --seconds 2
"$BIN/lyrovane-render" "$SRC/assets/demo.syp" -o short.wav --seconds 0.05 --rate 8000 2>/dev/null
truncate -s 2G zeros.lvx
head -c 400 /dev/zero > zeros400.lvx
head -c 400 a.lvx > cut.lvx
head -c 340 a.lvx > cut340.lvx
{ cat a.lvx; printf 'trailing'; } > tail.lvx
# A key table entry that is none of 0, 1, -1.
python3 - <<'PY'
d = bytearray(open("a.lvx", "rb").read())
d[10] = 7
open("badkey.lvx", "wb").write(d)
PY

while IFS='|' read -r what file cause; do
    for out in --midi --musicxml --mus; do
        rm -f out.x
        set +e
        got=$(timeout 20 "$S" "$file" "$out" out.x 2>&1)
        rc=$?
        set -e
        want="lyrovane-score: cannot read $file: not a score file ("
        if [ "$rc" = 1 ] && [ "$(wc -l <<<"$got")" = 1 ] && [[ $got == "$want"*"$cause"*")" ]] && [ ! -e out.x ]; then
            pass "$what $out: refused, nothing written"
        else
            fail "$what $out: exit $rc, output $(ls out.x 2>/dev/null): $got"
        fi
    done
done <<'EOF'
a WAV the render wrote|long.wav|198908 bytes; a score file holds at most 40255
a short WAV|short.wav|key table entry 0 is 4952h
/etc/services|/etc/services|key table entry
2 GB of zeros (sparse)|zeros.lvx|2147483648 bytes; a score file holds at most 40255
400 zero bytes|zeros400.lvx|its stream has no end marker
a score cut inside a chord|cut.lvx|the chord at byte
a score cut further on|cut340.lvx|the chord at byte
a score with bytes after its end|tail.lvx|8 bytes after the end marker
a damaged key table|badkey.lvx|key table entry 5 is 0007h
EOF

# The 2 GB file is judged by its size: no more of it is read than a score holds.
if command -v strace >/dev/null; then
    strace -y -e trace=read,pread64 -o reads.txt "$S" zeros.lvx --midi out.x 2>/dev/null || true
    read_bytes=$(awk -F'= ' '/zeros\.lvx>/ {s += $NF} END {print s + 0}' reads.txt)
    if [ "$read_bytes" -le 65536 ]; then pass "2 GB of zeros: $read_bytes bytes read"; else
        fail "2 GB of zeros: $read_bytes bytes read"
    fi
else
    echo "strace not installed: the bytes read of the large file are not counted"
fi

# Real scores still convert: the example, and one read back from MusicXML.
"$S" "$SRC/tests/fixtures/music/trio.musicxml" -o trio.lvx 2>/dev/null
for s in a.lvx trio.lvx; do
    if "$S" "$s" --midi "$s.mid" --musicxml "$s.musicxml" --mus "$s.mus" && [ -s "$s.mid" ] && [ -s "$s.mus" ]; then
        pass "$s converts"
    else
        fail "$s was refused"
    fi
done

# One output that cannot be written: the others stay old.
printf 'old\n' > old.musicxml
printf 'old\n' > old.mus
for args in "--musicxml old.musicxml --midi /nonexistent/x.mid" "--mus old.mus --musicxml adir"; do
    mkdir -p adir
    set +e
    # shellcheck disable=SC2086
    got=$(timeout 20 "$S" a.lvx $args 2>&1)
    rc=$?
    set -e
    if [ "$rc" = 1 ] && [ "$(cat old.musicxml old.mus)" = $'old\nold' ]; then pass "$args: the other output is old"; else
        fail "$args: exit $rc, $got; old.musicxml: $(head -c 40 old.musicxml)"
    fi
done
finish
