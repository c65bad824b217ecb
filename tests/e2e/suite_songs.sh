#!/usr/bin/env bash
# The suite's own flows with songs a playing copy cannot take: a copy started
# for a small song with /A (as lv_play starts one) has a buffer too small
# for a larger one, so the title and the launcher stop it and start their
# song afresh.
# Then songs whose names lv_play would cut (spaces, dashes, more than eight
# letters): played through a short link in a private directory. Last, the
# player page follows the copy's status: a volume set from a shell shows.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"

window_cleanup() { stop_copy; }
start_x
unset LYROVANE_SUITE_SONG

cd "$WORK"
printf '\040\002\007\0\001\0\001\0' > SOUND.CFG
# A body of a few bytes (a buffer of 100), and two of 600 that play for a while.
python3 "$SONG" small.syp 0:200:60/20,64/20
# Chords of 25 ticks: a stop or a song change is taken within 1.4 s, even
# on a loaded machine, and the songs last 27 s.
python3 "$SONG" title.syp --body-size 600 0:200:67/25,72/25,67/25,72/25,67/25,72/25,67/25,72/25,67/25,72/25,67/25,72/25,67/25,72/25,67/25,72/25,67/25,72/25,67/25,72/25
python3 "$SONG" big.syp --body-size 600 0:200:55/25,59/25,55/25,59/25,55/25,59/25,55/25,59/25,55/25,59/25,55/25,59/25,55/25,59/25,55/25,59/25,55/25,59/25,55/25,59/25
mkdir next
printf '#!/bin/sh\nexit 0\n' > next/KELD.EXE
chmod +x next/KELD.EXE

ended() { [ ! -d "/proc/$APID" ] || [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" = Z ]; }
song_now() { "$L" --status 2>/dev/null | sed -n 's/^Song: *//p'; }
# The song is named as found: in whatever case the file has.
plays() { local s; s=$(song_now); [ "${s##*/}" = "$1" ]; }
start() {
    PATH="$WORK/next:$PATH" "$@" </dev/null >>"$WORK/out.txt" 2>>"$WORK/err.txt" &
    APID=$!
}
end_app() {
    kill -TERM "$APID" 2>/dev/null || true
    wait_until 10 ended || kill -KILL "$APID" 2>/dev/null || true
    wait "$APID" 2>/dev/null || true
    APID=
}
small_copy() {
    stop_copy
    "$L" small /A /R /M >/dev/null 2>>err.txt
    wait_until 5 plays small.syp || fail "the small song does not play: $(cat err.txt)"
}

# --- the title -------------------------------------------------------------------
small_copy
start "$BIN/lyrovane-title"
if wait_until 15 plays title.syp; then
    pass "the title plays its own song after a smaller one"
else
    fail "the title left [$(song_now)] playing: $(cat out.txt err.txt)"
fi
end_app

# --- the launcher: a song given, then one from the player page -----------------------
small_copy
start "$BIN/lyrovane-suite" "$WORK/big.syp"
if wait_until 15 plays big.syp; then
    pass "the launcher plays the song it was given after a smaller one"
else
    fail "the launcher left [$(song_now)] playing: $(cat err.txt)"
fi
end_app

small_copy
start "$BIN/lyrovane-suite"
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no launcher window: $(cat err.txt)"; finish; }
sleep 0.5
# The list: BIG.SYP, SMALL.SYP, TITLE.SYP; the first played.
for k in p Home Return; do xdotool key "$k"; sleep 0.2; done
if wait_until 15 plays big.syp; then
    pass "the player page plays a song the copy could not take"
else
    fail "the player page left [$(song_now)] playing: $(cat err.txt)"
fi
end_app

# --- long names ----------------------------------------------------------------------
mkdir "my songs"
LONG="$WORK/my songs/my great-song - take 2.syp"
python3 "$SONG" "$LONG" 0:200:48/250,52/250
stop_copy
start "$BIN/lyrovane-suite" "$LONG"
linked() { [ "$(readlink -f "$(song_now)")" = "$LONG" ]; }
if wait_until 15 linked; then
    pass "a song of a long name plays: $(song_now)"
else
    fail "the long name: [$(song_now)] plays: $(cat err.txt)"
fi
link=$(song_now)
dir=$(dirname "$link")
if [ -L "$link" ] && [ "$dir" != "$WORK/my songs" ] && [ "$(stat -c '%a %u' "$dir" 2>/dev/null)" = "700 $(id -u)" ]; then
    pass "through a link in a directory of this user's alone"
else
    fail "the link's directory: $(stat -c '%a %u %n' "$dir" 2>&1)"
fi
end_app

# Without a private runtime directory: a fresh directory in /tmp, gone
# once the song is handed over.
stop_copy
# Other tests' launchers make and remove such directories meanwhile: find
# may meet one that is gone, and only ours (a link into $WORK) counts.
suite_dirs() { find /tmp -maxdepth 1 -name 'lyrovane-suite-*' 2>/dev/null | sort || true; }
before=$(suite_dirs)
start env -u XDG_RUNTIME_DIR "$BIN/lyrovane-suite" "$LONG"
plain_song() { env -u XDG_RUNTIME_DIR "$L" --status 2>/dev/null | sed -n 's/^Song: *//p'; }
tmp_linked() { case $(plain_song) in /tmp/lyrovane-suite-*/MYGREATS.SYP) return 0 ;; *) return 1 ;; esac; }
if wait_until 15 tmp_linked; then
    pass "without a runtime directory, through a link in $(dirname "$(plain_song)")"
else
    fail "no runtime directory: [$(plain_song)] plays: $(cat err.txt)"
fi
if [ -e "$(dirname "$(plain_song)")" ]; then fail "the directory in /tmp is left behind"; fi
ours=""
for d in $(comm -13 <(printf '%s\n' "$before") <(suite_dirs)); do
    for f in "$d"/*; do
        case $(readlink "$f" 2>/dev/null) in "$WORK"/*) ours="$ours $d" ;; esac
    done
done
[ -z "$ours" ] || fail "/tmp holds new lyrovane-suite directories of this test:$ours"
end_app
env -u XDG_RUNTIME_DIR "$L" /Q /M >/dev/null || true
# Gone before the next launcher looks: every shell reaches this copy, and a
# song handed over before it took the /Q (at its next chord) would keep it.
plain_gone() { [ "$(env -u XDG_RUNTIME_DIR "$L" --status 2>/dev/null)" = "Not playing" ]; }
wait_until 15 plain_gone || fail "the copy started without a runtime directory stays after /Q: $(env -u XDG_RUNTIME_DIR "$L" --status 2>&1 | tr "\n" " ")"

# The player page lists and plays such a song too.
stop_copy
cd "my songs"
start "$BIN/lyrovane-suite"
cd "$WORK"
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no launcher window: $(cat err.txt)"; finish; }
sleep 0.5
for k in p Home Return; do xdotool key "$k"; sleep 0.2; done
if wait_until 15 linked; then
    pass "the player page plays a song of a long name"
else
    fail "the player page's long name: [$(song_now)] plays: $(cat err.txt)"
fi
end_app

# --- the player page shows what the copy says ----------------------------------------------
python3 "$SONG" chords.syp 0:200:60/9,64/9,67/9,72/9,67/9,64/9,60/9,64/9,67/9,72/9,67/9,64/9,60/9,64/9,67/9,72/9,67/9,64/9,60/9,64/9,67/9,72/9,67/9,64/9,60/9,64/9,67/9,72/9,67/9,64/9
stop_copy
# What the page draws, as it draws it.
export LYROVANE_SUITE_LAYOUT=$WORK/layout.txt
start "$BIN/lyrovane-suite" "$WORK/chords.syp"
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no launcher window: $(cat err.txt)"; finish; }
shows() { grep -qxF "$1" "$LYROVANE_SUITE_LAYOUT" 2>/dev/null; }
if wait_until 10 shows "chords.syp" && shows "Volume 255" && shows "Repeat off"; then
    pass "the player page shows the copy's song, volume and repeat"
else
    fail "the page: [$(tr '\n' '|' < "$LYROVANE_SUITE_LAYOUT" 2>/dev/null)]"
fi
ticking() { grep -qE '^00:0[2-9] / 00:1[45]$' "$LYROVANE_SUITE_LAYOUT"; }
if wait_until 10 ticking; then pass "and its position: $(grep ' / ' "$LYROVANE_SUITE_LAYOUT")"; else fail "no position: [$(tr '\n' '|' < "$LYROVANE_SUITE_LAYOUT")]"; fi
# One command at a time: the control block holds one until the copy takes it.
"$L" /V:100 /M >/dev/null
wait_until 5 shows "Volume 100" || true
"$L" /R /M >/dev/null
if wait_until 5 shows "Repeat on" && shows "Volume 100"; then
    pass "lyrovane /V:100 and /R from a shell show on the player page"
else
    fail "the page after /V:100 /R: [$(tr '\n' '|' < "$LYROVANE_SUITE_LAYOUT")]"
fi
end_app
unset LYROVANE_SUITE_LAYOUT
finish
