#!/usr/bin/env bash
# lyrovane-import A B ... --out-dir DIR -j N: each song is DIR/NAME.syp,
# byte for byte what a single import writes; the files' lines come in the
# order given whatever -j is; a bad file gets its one line while the others
# finish, and the exit status says so; two inputs of one name are refused
# before anything is written; on a terminal one progress line stays under
# the lines; a batch ended by a signal leaves only whole songs.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
I=$BIN/lyrovane-import
FIX="$SRC/tests/fixtures/music"

mkdir -p "$WORK/in" "$WORK/other"
cp "$FIX/trio.mid" "$FIX/minuet.mid" "$FIX/unfold.musicxml" "$WORK/in/"
ins=("$WORK/in/trio.mid" "$WORK/in/minuet.mid" "$WORK/in/unfold.musicxml")
# Real music too: MuseScore's MIDI and .mxl of its demos, where it is installed.
if command -v mscore3 >/dev/null; then
    export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" HOME="$WORK"
    while read -r score; do
        name=$(basename "$score") name=${name%.msc?}
        timeout 120 mscore3 -o "$WORK/in/$name.mid" "$score" >/dev/null 2>&1 && ins+=("$WORK/in/$name.mid")
        timeout 120 mscore3 -o "$WORK/in/${name}_z.mxl" "$score" >/dev/null 2>&1 && ins+=("$WORK/in/${name}_z.mxl")
    done < <(dpkg -L musescore3 musescore3-common 2>/dev/null | grep -i '/demos/.*\.msc[xz]$' | sort -u)
fi
printf 'MThd\0\0\0\6\0\1\0\1\0\140MTrk\0\0\1\0\0\220' >"$WORK/in/cut.mid" # a truncated track
bad_at=2
batch=("${ins[@]:0:$bad_at}" "$WORK/in/cut.mid" "${ins[@]:$bad_at}")

# What a single import writes and says, file by file.
: >"$WORK/single.err"
mkdir -p "$WORK/single"
for f in "${batch[@]}"; do
    name=$(basename "$f") name=${name%.*}
    "$I" "$f" -o "$WORK/single/$name.syp" 2>"$WORK/one.err" || true
    sed "s|$WORK/single/|$WORK/out/|" "$WORK/one.err" >>"$WORK/single.err"
done

for j in 1 3 16; do
    rm -rf "$WORK/out"
    set +e
    "$I" "${batch[@]}" --out-dir "$WORK/out" -j "$j" 2>"$WORK/batch.err"
    rc=$?
    set -e
    same=1
    for f in "${ins[@]}"; do
        name=$(basename "$f") name=${name%.*}
        cmp -s "$WORK/single/$name.syp" "$WORK/out/$name.syp" || { same=0; fail "-j $j: $name.syp differs from a single import"; }
    done
    if [ "$rc" = 1 ] && [ "$same" = 1 ] && [ "$(find "$WORK/out" -type f | wc -l)" = "${#ins[@]}" ]; then
        pass "-j $j: ${#ins[@]} songs, each the bytes of a single import, no file for the bad one, exit 1"
    else
        fail "-j $j: exit $rc, files: $(ls -a "$WORK/out")"
    fi
    if diff "$WORK/single.err" "$WORK/batch.err" >"$WORK/diff"; then
        pass "-j $j: a single import's lines, in the order given; the bad file's one line: $(grep cut.mid "$WORK/batch.err")"
    else
        fail "-j $j: lines differ from single imports: $(cat "$WORK/diff")"
    fi
done

# Without the bad file: exit 0.
if "$I" "${ins[@]}" --out-dir "$WORK/good" 2>/dev/null && [ "$(find "$WORK/good" -type f | wc -l)" = "${#ins[@]}" ]; then
    pass "all good: exit 0, the directory made"
else
    fail "all good: exit or files wrong"
fi

# Two inputs of one name: refused before anything is read or written.
cp "$FIX/trio.mid" "$WORK/other/"
set +e
"$I" "$WORK/in/minuet.mid" "$WORK/in/trio.mid" "$WORK/other/trio.mid" --out-dir "$WORK/clash" 2>"$WORK/clash.err"
rc=$?
set -e
if [ "$rc" = 2 ] && [ ! -e "$WORK/clash" ] && grep -q "trio.mid would both be written as $WORK/clash/trio.syp" "$WORK/clash.err"; then
    pass "a clash of names: exit 2, nothing written: $(head -1 "$WORK/clash.err")"
else
    fail "clash: exit $rc, $(cat "$WORK/clash.err"), $(ls "$WORK/clash" 2>&1)"
fi
# An input among the outputs is refused too, by identity.
cp "$WORK/single/trio.syp" "$WORK/in/trio.syp"
set +e
"$I" "$WORK/in/minuet.mid" "$WORK/in/trio.syp" --out-dir "$WORK/in" 2>"$WORK/self.err"
rc=$?
set -e
if [ "$rc" = 2 ] && cmp -s "$WORK/in/trio.syp" "$WORK/single/trio.syp" && [ ! -e "$WORK/in/minuet.syp" ]; then
    pass "an input that is an output: exit 2, untouched"
else
    fail "self: exit $rc: $(cat "$WORK/self.err")"
fi
for args in "-o x.syp --out-dir $WORK/o2" "-j 0 --out-dir $WORK/o2" "-j 257 --out-dir $WORK/o2"; do
    set +e
    # shellcheck disable=SC2086 # the options are words
    "$I" "$WORK/in/trio.mid" $args 2>"$WORK/usage.err"
    rc=$?
    set -e
    if [ "$rc" = 2 ]; then pass "$args: usage error"; else fail "$args: exit $rc"; fi
done

# On a terminal: the lines, and one progress line under them, cleared at the end.
if command -v script >/dev/null; then
    script -qec "$(printf '%q ' "$I" "${batch[@]}" --out-dir "$WORK/tty" -j 2) 2>&1" /dev/null >"$WORK/tty.log" </dev/null || true
    progress=$(tr '\r' '\n' <"$WORK/tty.log" | grep -c "of ${#batch[@]} done" || true)
    last=$(tail -c 8 "$WORK/tty.log" | od -An -c | tr -d ' \n')
    if [ "$progress" -ge 1 ] && [ "$last" != "${last%\\r033[K}" ] && ! grep -q "of ${#batch[@]} done" "$WORK/batch.err"; then
        pass "a terminal gets a progress line ($progress redraws), cleared at the end; a pipe none"
    else
        fail "progress: $progress lines, ends with $last"
    fi
else
    echo "skip: script(1) is not installed"
fi

# Ended by a signal part way: only whole songs, no temporary file.
many=()
for k in $(seq 60); do
    cp "$WORK/in/unfold.musicxml" "$WORK/in/u$k.musicxml"
    many+=("$WORK/in/u$k.musicxml")
done
"$I" "${many[@]}" --out-dir "$WORK/sig" -j 2 2>/dev/null &
pid=$!
wait_until 30 test -e "$WORK/sig/u1.syp" || true
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
whole=1
for f in "$WORK"/sig/* "$WORK"/sig/.[!.]*; do
    [ -e "$f" ] || continue
    case "$f" in
    *.syp) cmp -s "$f" "$WORK/single/unfold.syp" || { whole=0; fail "signal: $f is not a whole song"; } ;;
    *)
        whole=0
        fail "signal: left behind: $f"
        ;;
    esac
done
if [ "$whole" = 1 ]; then pass "ended by SIGTERM: $(find "$WORK/sig" -type f | wc -l) whole songs, nothing else"; fi
finish
