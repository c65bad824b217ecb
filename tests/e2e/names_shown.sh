#!/usr/bin/env bash
# A file name with control characters in it (ESC, BEL, CR, a newline, a C1
# CSI) never reaches the terminal raw from the tools or the player: every
# message shows them as '?', valid UTF-8 stays as it is.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_TRACE
R=$BIN/lyrovane-render
I=$BIN/lyrovane-import
S=$BIN/lyrovane-score
FIX=$SRC/tests/fixtures/music
N=$'\e[2J\e]0;owned\a\r\n\xc2\x9b-\xc3\xa9'
SHOWN='?[2J?]0;owned????-é'
cp "$SRC/assets/demo.syp" song.syp
cp "$SRC/assets/example.lvx" a.lvx
make_syp "$N.syp"
cp "$SRC/assets/demo.syp" "${N}play.syp"
head -c 400 /dev/zero > "$N.lvx"

# Runs a program, its stdout and stderr into one file; fails the check when
# a control byte other than a line's end is in it, or the name is not shown.
shows() { # what shown-form command...
    local what=$1 want=$2 bad
    shift 2
    set +e
    timeout 20 "$@" >out.txt 2>&1
    set -e
    bad=$(python3 - out.txt <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
text = data.decode("utf-8", "replace")
hits = [hex(ord(c)) for c in text if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F]
print(" ".join(hits))
PY
)
    if [ -z "$bad" ] && grep -qF -- "$want" out.txt; then
        pass "$what"
    else
        fail "$what: control bytes [$bad], wanted '$want' in: $(od -c out.txt | head -5)"
    fi
}

shows "render: a song not found" "cannot read ${SHOWN}x.syp" "$R" "${N}x.syp" -o o.wav
shows "render: a song without a track" "warning: $SHOWN.syp has no track" "$R" "$N.syp" -o o.wav --seconds 1
shows "render: an output it cannot write" "cannot write /nonexistent/$SHOWN.wav" "$R" song.syp -o "/nonexistent/$N.wav"
shows "render: a MIDI file it cannot write" "/nonexistent/$SHOWN.mid: cannot write" "$R" song.syp --midi "/nonexistent/$N.mid"
shows "render: the song as its output" "the song $SHOWN.syp and -o ./$SHOWN.syp" "$R" "$N.syp" -o "./$N.syp"
shows "render: a bad option value" "--volume takes 0..255, not '$SHOWN'" "$R" song.syp -o o.wav --volume "$N"
shows "render: a bank it cannot read" "$SHOWN.bank: no such file" "$R" song.syp -o o.wav --bank "$N.bank"
shows "import: a MIDI file not found" "$SHOWN.mid: no such file" "$I" "$N.mid" -o o.syp
shows "import: the summary names the song" "$SHOWN.syp: 3 tracks" "$I" "$FIX/trio.mid" -o "$N.syp"
shows "import: an unknown option" "unknown option '-$SHOWN'" "$I" "-$N"
shows "score: not a score" "cannot read $SHOWN.lvx: not a score file" "$S" "$N.lvx" --midi o.mid
shows "score: an output it cannot write" "/nonexistent/$SHOWN.mid: cannot write" "$S" a.lvx --midi "/nonexistent/$N.mid"
shows "score: the summary names the score" "$SHOWN.lvx:" "$S" "$FIX/trio.musicxml" -o "$N.lvx"
shows "gfx-demo: a screenshot it cannot write" "cannot write /nonexistent/$SHOWN.png" \
    env SDL_VIDEODRIVER=dummy "$BIN/gfx-demo" --frames 2 --screenshot "/nonexistent/$N.png"
shows "player: a song not found" "?[2J?]0;OWNED????-éX.SYP not found" "$L" "${N}x"
shows "player: --status with another argument" "--status takes only --json, not $SHOWN" "$L" --status "$N"
shows "player: a song it plays" "Playing ?[2J?]0;OWNED????-éPLAY.SYP" "$L" "${N}play"
stop_copy
finish
