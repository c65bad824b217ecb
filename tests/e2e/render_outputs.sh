#!/usr/bin/env bash
# A render's outputs (-o, --midi, --vgm, --trace, --dump-bank) are all new or
# all old: Ctrl+C in the middle, an output that cannot be made and a
# directory gone during the render each leave every old file as it was, no
# new file and no temporary file.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
cd "$WORK"
R=$BIN/lyrovane-render
cp "$SRC/assets/demo.syp" song.syp
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_TRACE

temps_left() { find . -regextype posix-extended -regex '.*\.[A-Za-z0-9]{6}' -printf '%P\n'; }
# Old outputs of a known content, and a copy of each to compare with.
plant() {
    rm -rf old && mkdir old
    for f in "$@"; do
        printf 'old %s\n' "$f" > "$f"
        cp "$f" "old/${f//\//_}"
    done
}
# Every planted file as it was, nothing else new, no temporary file.
all_old() { # what file...
    local what=$1 f bad=""; shift
    for f in "$@"; do cmp -s "$f" "old/${f//\//_}" || bad="$bad $f"; done
    for f in new.wav new.mid; do [ ! -e "$f" ] || bad="$bad $f(new)"; done
    if [ -z "$bad" ] && [ -z "$(temps_left)" ]; then pass "$what: every old file whole, none new"; else
        fail "$what: changed:$bad; temporary: $(temps_left | tr '\n' ' ')"
    fi
}
# Waits (at most $2 seconds) for pid $1 to end; its exit status in rc.
reap() {
    local n=$(($2 * 20))
    while kill -0 "$1" 2>/dev/null && [ $n -gt 0 ]; do sleep 0.05; n=$((n - 1)); done
    kill -KILL "$1" 2>/dev/null || true
    set +e; wait "$1"; rc=$?; set -e
}

# --- Ctrl+C while a long render runs --------------------------------------------------
outs=(out.wav out.mid out.vgm out.trace out.ibk)
for sig in INT TERM; do
    plant "${outs[@]}"
    # A background job of a script starts with SIGINT ignored: give it back.
    env --default-signal=INT "$R" song.syp -o out.wav --midi out.mid --vgm out.vgm --trace out.trace \
        --dump-bank out.ibk --repeat --seconds 3000 &
    pid=$!
    n=200
    until compgen -G 'out.wav.??????' >/dev/null || [ $n = 0 ]; do sleep 0.05; n=$((n - 1)); done
    [ $n != 0 ] || fail "SIG$sig: the render made no WAV"
    sleep 0.3
    kill -"$sig" "$pid"
    reap "$pid" 10
    if [ "$rc" -gt 128 ]; then pass "SIG$sig ends the render ($rc)"; else fail "SIG$sig: exit $rc"; fi
    all_old "SIG$sig 0.3 s into a render of five outputs" "${outs[@]}"
done

# --- one output that cannot be written ---------------------------------------------------
# Each: the arguments, then the files planted before (the others are new names).
mkdir adir
while IFS='|' read -r what args planted; do
    # shellcheck disable=SC2086
    plant $planted
    set +e
    # shellcheck disable=SC2086
    out=$(timeout 60 "$R" song.syp $args 2>&1)
    rc=$?
    set -e
    if [ "$rc" = 1 ] && grep -q "cannot write" <<<"$out"; then pass "$what: exit 1, cannot write"; else
        fail "$what: exit $rc: $out"
    fi
    # shellcheck disable=SC2086
    all_old "$what" $planted
done <<'EOF'
--trace cannot be made|-o out.wav --midi out.mid --trace /nonexistent/t.trace|out.wav out.mid
-o cannot be made|--dump-bank out.ibk --midi out.mid -o /nonexistent/x.wav|out.ibk out.mid
--vgm onto a directory|--midi out.mid -o out.wav --vgm adir|out.mid out.wav
--midi cannot be made|--dump-bank out.ibk -o new.wav --midi /nonexistent/m.mid|out.ibk
EOF
rmdir adir 2>/dev/null || true

# A file-size limit (SIGXFSZ ignored, so the write fails): the small MIDI
# file fits, the WAV does not.
plant out.mid big.wav
set +e
out=$(timeout 60 bash -c "trap '' XFSZ; ulimit -f 64; exec '$R' song.syp --midi out.mid -o big.wav" 2>&1)
rc=$?
set -e
if [ "$rc" = 1 ] && grep -q "cannot write big.wav: File too large" <<<"$out"; then pass "a WAV past the limit: exit 1"; else
    fail "a WAV past the limit: exit $rc: $out"
fi
all_old "the MIDI file beside a WAV that did not fit" out.mid big.wav

# A directory that goes away while the render runs: the other outputs stay
# old (its own file went with it).
mkdir sub
plant out.mid out.ibk sub/out.wav
"$R" song.syp -o sub/out.wav --midi out.mid --dump-bank out.ibk --repeat --seconds 120 >err.txt 2>&1 &
pid=$!
n=200
until compgen -G 'sub/out.wav.??????' >/dev/null || [ $n = 0 ]; do sleep 0.05; n=$((n - 1)); done
rm -rf sub
reap "$pid" 120
if [ "$rc" = 1 ] && grep -q "cannot write sub/out.wav" err.txt; then pass "a directory gone: exit 1"; else
    fail "a directory gone: exit $rc: $(cat err.txt)"
fi
all_old "outputs beside a directory gone during the render" out.mid out.ibk

# --- and a whole render still writes them all --------------------------------------------
plant "${outs[@]}"
"$R" song.syp -o out.wav --midi out.mid --vgm out.vgm --trace out.trace --dump-bank out.ibk --seconds 2
changed=0
for f in "${outs[@]}"; do cmp -s "$f" "old/$f" || changed=$((changed + 1)); done
if [ "$changed" = 5 ] && [ -z "$(temps_left)" ]; then pass "a whole render replaces all five"; else
    fail "a whole render replaced $changed of 5; temporary: $(temps_left)"
fi
finish
