#!/usr/bin/env bash
# lyrovane-render SONG... --out-dir DIR -j N as a user meets it: every output
# named after its song and the same bytes as the song rendered alone; names
# that collide refused before anything starts; a song that fails said in its
# one line while the others are made; Ctrl+C stops the children and leaves
# old files whole; the one progress line only on a terminal.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
cd "$WORK"
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_TRACE
for s in demo boogie waltz; do cp "$SRC/assets/$s.syp" "$s.syp"; done
tail -c +85 boogie.syp > track.mus
temps_left() { find "$@" -regextype posix-extended -regex '.*\.[A-Za-z0-9]{6}' -printf '%p\n'; }
run() {
    set +e
    out=$(timeout 120 "$R" "$@" 2>&1)
    rc=$?
    set -e
}

# --- the same bytes as each song alone ------------------------------------------------
# the batch's switches|options of every render|the outputs' extensions (the audio's first)
while IFS='|' read -r switches opts exts; do
    rm -rf out && mkdir out
    # shellcheck disable=SC2086 # the options are words
    run demo.syp boogie.syp ./track.mus --out-dir out -j 2 --seconds 6 $switches $opts
    if [ "$rc" != 0 ] || [ -n "$out" ]; then fail "batch $switches $opts: exit $rc: $out"; fi
    bad=""
    for song in demo.syp boogie.syp ./track.mus; do
        base=${song%.*} base=${base#./}
        alone=()
        for e in $exts; do
            case $e in
                vgm | dro | trace | midi) alone+=("--$e" "alone.$e") ;;
                imf | wlf) alone+=(--imf "alone.$e") ;;
                mid) alone+=(--midi alone.mid) ;;
                *) alone+=(-o "alone.$e") ;;
            esac
        done
        # shellcheck disable=SC2086
        "$R" "$song" --seconds 6 $opts "${alone[@]}" 2>/dev/null || bad="$bad $song(alone failed)"
        for e in $exts; do cmp -s "alone.$e" "out/$base.$e" || bad="$bad out/$base.$e"; done
        rm -f alone.*
    done
    n=$(find out -type f | wc -l)
    if [ -z "$bad" ] && [ "$n" = $((3 * $(wc -w <<<"$exts"))) ]; then
        pass "batch $switches $opts: $n files, each as its song alone"
    else
        fail "batch $switches $opts: differ:$bad; $n files: $(find out -type f -printf '%P ')"
    fi
done <<'CASES'
||wav
--vgm --dro --imf --midi --trace|--stereo --volume 200|wav vgm dro imf mid trace
--imf|--format flac --imf-rate 700 --repeat --normalize|flac wlf
CASES
# -j 1 and -j 8 give the same files.
rm -rf one eight && mkdir one eight
"$R" demo.syp boogie.syp waltz.syp --out-dir one -j 1 --seconds 4 --vgm
"$R" demo.syp boogie.syp waltz.syp --out-dir eight -j 8 --seconds 4 --vgm
if diff -r one eight >/dev/null; then pass "-j 1 and -j 8 make the same files"; else fail "-j 1 and -j 8 differ"; fi

# --- refused before anything starts -----------------------------------------------------
mkdir -p sub && cp demo.syp sub/DEMO.syp && cp demo.syp s.wav && printf 'not a directory\n' > plain.txt
# exit|stderr pattern|arguments
while IFS='|' read -r want pattern args; do
    rm -rf out && mkdir out
    # shellcheck disable=SC2086
    run $args
    if [ "$rc" = "$want" ] && grep -q -- "$pattern" <<<"$out" && [ -z "$(ls out)" ]; then
        pass "$args: exit $rc, $(head -1 <<<"$out")"
    else
        fail "$args: exit $rc (wanted $want, '$pattern', nothing written): $out; out: $(ls out)"
    fi
done <<'CASES'
2|songs 'demo.syp' and 'sub/DEMO.syp' would both be written as 'demo'|boogie.syp demo.syp sub/DEMO.syp --out-dir out
2|songs 'track.mus' and 'track.syp' would both|track.mus track.syp --out-dir out
1|^lyrovane-render: cannot write missing: No such file or directory$|demo.syp --out-dir missing
1|^lyrovane-render: cannot write plain.txt: Not a directory$|demo.syp --out-dir plain.txt
2|-o names one output|demo.syp --out-dir out -o x.wav
2|--dump-bank does not go with --out-dir|demo.syp --out-dir out --dump-bank x.ibk
2|-j needs --out-dir|demo.syp -o out/x.wav -j 2
2|-j takes a number|demo.syp --out-dir out -j 0
2|more than one song given ('boogie.syp')|demo.syp boogie.syp -o out/x.wav
2|the song s.wav and -o ./s.wav are the same file|s.wav --out-dir .
CASES
[ ! -e missing ] || fail "--out-dir missing was made"

# --- one song fails, the others are made ------------------------------------------------
printf 'XYZ%081d' 0 > bad.syp
rm -rf out && mkdir out
printf 'old\n' > out/bad.wav
run demo.syp nosuch.syp bad.syp boogie.syp --out-dir out -j 2 --seconds 3 --midi
lines=$(grep -c . <<<"$out" || true)
if [ "$rc" = 1 ] && [ "$lines" = 2 ] && grep -q "^lyrovane-render: cannot read nosuch.syp: no such file$" <<<"$out" \
    && grep -q "^lyrovane-render: bad.syp: not a song file" <<<"$out"; then
    pass "two failing songs: exit 1, one line each"
else
    fail "failing songs: exit $rc, $lines lines: $out"
fi
made=$(cd out && find . -type f -printf '%P\n' | sort | tr '\n' ' ')
if [ "$made" = "bad.wav boogie.mid boogie.wav demo.mid demo.wav " ] && [ "$(cat out/bad.wav)" = old ] \
    && [ -z "$(temps_left out)" ]; then
    pass "the good songs are made, the failed one's old file whole, no temporary file"
else
    fail "after failures: $made; temporary: $(temps_left out)"
fi

# --- Ctrl+C stops every song under way --------------------------------------------------
two_under_way() { [ "$(temps_left out | wc -l)" -ge 2 ]; }
# SIGINT, SIGTERM to the batch alone; SIGINT to its process group, as a
# terminal's Ctrl+C reaches the children too.
for how in INT TERM INT-group; do
    sig=${how%-group}
    rm -rf out && mkdir out
    for s in demo boogie; do printf 'old %s\n' "$s" > "out/$s.wav"; done
    # A background job of a script starts with SIGINT ignored: give it back.
    setsid env --default-signal=INT "$R" demo.syp boogie.syp waltz.syp track.mus --out-dir out -j 2 \
        --repeat --seconds 3000 --vgm 2>err.txt &
    pid=$!
    wait_until 30 two_under_way || fail "SIG$sig: no render started"
    kids=$(ps -o pid= --ppid "$pid" | tr '\n' ' ')
    if [ "$how" = INT-group ]; then kill -INT -- -"$pid"; else kill -"$sig" "$pid"; fi
    n=200
    while kill -0 "$pid" 2>/dev/null && [ $n -gt 0 ]; do sleep 0.05; n=$((n - 1)); done
    kill -KILL "$pid" 2>/dev/null || true
    set +e; wait "$pid"; rc=$?; set -e
    alive=""
    for k in $kids; do if kill -0 "$k" 2>/dev/null; then alive="$alive $k"; kill -KILL "$k"; fi; done
    made=$(cd out && find . -type f -printf '%P\n' | sort | tr '\n' ' ')
    if [ "$rc" -gt 128 ] && [ -n "$kids" ] && [ -z "$alive" ] && [ "$made" = "boogie.wav demo.wav " ] \
        && [ "$(cat out/demo.wav)" = "old demo" ] && [ "$(cat out/boogie.wav)" = "old boogie" ] && [ ! -s err.txt ]; then
        pass "SIG$how: exit $rc, children ($kids) gone, old files whole, nothing new, nothing said"
    else
        fail "SIG$how: exit $rc, children ($kids) still there:$alive; files: $made; stderr: $(cat err.txt)"
    fi
done

# --- the progress line: one for the batch, on a terminal only ---------------------------
rm -rf out && mkdir out
if command -v script >/dev/null; then
    script -qec "'$R' demo.syp boogie.syp waltz.syp --out-dir out -j 2 --seconds 20" tty.log >/dev/null </dev/null
    if grep -aq "3 of 3 songs" tty.log && ! grep -aq " s, [0-9]*x real time" tty.log; then
        pass "on a terminal: the batch's line, no song's own"
    else
        fail "terminal: $(tr '\r' '\n' <tty.log | tail -3)"
    fi
    if grep -aq "demo.syp: stopped at 0:20 of 0:28" tty.log; then pass "a cut song says so"; else
        fail "no cut line: $(tr '\r' '\n' <tty.log | tail -3)"
    fi
fi
run demo.syp boogie.syp --out-dir out --seconds 20
if [ "$rc" = 0 ] && [ -z "$out" ]; then pass "no line when stderr is no terminal"; else fail "not a terminal: $out"; fi
finish
