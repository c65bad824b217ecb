#!/usr/bin/env bash
# No tool writes over its own input, nor two outputs of one run over one
# file, whatever the spelling: ./x, an absolute name, a hard link or a
# symbolic link of the input. Each is a usage error (exit 2) that writes
# nothing.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
cd "$WORK"
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_TRACE
FIX=$SRC/tests/fixtures/music
cp "$FIX/trio.mid" d.mid
cp "$FIX/trio.musicxml" m.musicxml
cp "$SRC/assets/example.lvx" a.lvx
cp "$SRC/assets/demo.syp" song.syp
for f in d.mid m.musicxml a.lvx song.syp; do
    cp "$f" "$f.keep"
    ln "$f" "hard-$f"
    ln -s "$f" "link-$f"
done
here=$(basename "$WORK")
temps_left() { find . -regextype posix-extended -regex '.*\.[A-Za-z0-9]{6}' -printf '%P\n'; }

# program | arguments | the input that must stay whole
while IFS='|' read -r prog args input; do
    set +e
    # shellcheck disable=SC2086
    out=$(timeout 60 "$BIN/$prog" $args 2>&1)
    rc=$?
    set -e
    if [ "$rc" = 2 ] && grep -q "are the same file" <<<"$out" && [ "$(wc -l <<<"$out")" = 2 ]; then
        pass "$prog $args: refused"
    else
        fail "$prog $args: exit $rc: $out"
    fi
    if cmp -s "$input" "$input.keep"; then pass "$prog $args: $input whole"; else fail "$prog $args: $input changed"; fi
done <<EOF
lyrovane-import|d.mid -o ./d.mid|d.mid
lyrovane-import|d.mid -o $WORK/d.mid|d.mid
lyrovane-import|d.mid -o ../$here/d.mid|d.mid
lyrovane-import|d.mid -o hard-d.mid|d.mid
lyrovane-import|d.mid -o link-d.mid|d.mid
lyrovane-import|link-d.mid -o d.mid|d.mid
lyrovane-score|a.lvx --musicxml ./a.lvx|a.lvx
lyrovane-score|a.lvx --midi hard-a.lvx|a.lvx
lyrovane-score|a.lvx --mus link-a.lvx|a.lvx
lyrovane-score|a.lvx --midi new.mid --mus ./new.mid|a.lvx
lyrovane-score|a.lvx --musicxml new.xml --midi $WORK/new.xml|a.lvx
lyrovane-score|m.musicxml -o ./m.musicxml|m.musicxml
lyrovane-score|m.musicxml -o new.lvx --mus link-m.musicxml|m.musicxml
lyrovane-score|m.musicxml -o new.lvx --mus ./new.lvx|m.musicxml
lyrovane-render|song.syp --midi ./song.syp|song.syp
lyrovane-render|song.syp --midi new.mid --dump-bank ./new.mid|song.syp
lyrovane-render|song.syp -o new.wav --dump-bank hard-song.syp|song.syp
EOF
left=$(ls new.* 2>/dev/null || true)
if [ -z "$left" ] && [ -z "$(temps_left)" ]; then pass "nothing written for the refusals"; else
    fail "written: $left $(temps_left)"
fi

# Different files of one name in two places are no clash.
mkdir sub
if "$BIN/lyrovane-import" d.mid -o sub/d.mid 2>/dev/null && "$BIN/lyrovane-score" a.lvx --midi sub/a.lvx; then
    pass "the same name in another directory is written"
else
    fail "the same name in another directory was refused"
fi
finish
