#!/usr/bin/env bash
# The playing copy on a real session bus of the test's own, as the desktop's
# media controls meet it, judged by playerctl: its identity, metadata,
# status, volume, pause, play and stop, the changes signalled (playerctl
# --follow); without a bus the copy plays as before, without a word; and the
# front maps no bus library.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

for tool in dbus-daemon playerctl dbus-send; do
    command -v "$tool" >/dev/null || { echo "skip: no $tool (Debian packages dbus, playerctl)"; exit 77; }
done
if ! ldd "$BIN/lyrovane-resident" | grep -q libsystemd; then
    echo "skip: built without libsystemd (libsystemd-dev): the copy has no bus side"
    exit 77
fi
# The front never loads a bus library.
if ldd "$BIN/lyrovane" | grep -E 'libsystemd|libdbus|libgio|libSDL2|libadplug|libncurses'; then
    fail "the front links a library it must not"
else
    pass "the front links no bus, SDL2, libadplug or ncurses library"
fi

python3 "$SONG" long.syp 0:200:60/100,62/100,64/100,65/100,67/100,69/100,71/100,72/100

# --- no session bus ----------------------------------------------------------------
# (The private runtime directory has no "bus" socket either.)
rc=0
env -u DBUS_SESSION_BUS_ADDRESS "$L" long >out 2>err || rc=$?
if [ "$rc" = 0 ] && [ "$(tail -1 out)" = "Playing LONG.SYP" ] && [ ! -s err ] && copy_present; then
    pass "no session bus: plays, not a word on stderr"
else
    fail "no session bus: rc $rc [$(cat out)] [$(cat err)]"
fi
stop_copy

# --- a session bus ------------------------------------------------------------------
DPID=""
FPID=""
cleanup() {
    stop_copy
    if [ -n "$FPID" ]; then kill "$FPID" 2>/dev/null || true; fi
    if [ -n "$DPID" ]; then kill "$DPID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 >bus.out
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p bus.out)
DPID=$(sed -n 2p bus.out)
export DBUS_SESSION_BUS_ADDRESS
[ -n "$DPID" ] || { echo "FAIL: no session bus" >&2; exit 1; }
P=(playerctl --player=lyrovane)

"$L" /M /V:204 long || fail "install"
wait_until 5 copy_present || fail "no copy"
listed() { playerctl --list-all 2>/dev/null | grep -qx lyrovane; }
if wait_until 5 listed; then pass "playerctl lists the player lyrovane"; else fail "not listed: $(playerctl --list-all 2>&1)"; fi
prop() { # INTERFACE PROPERTY: the value as dbus-send prints it
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.lyrovane /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Get "string:$1" "string:$2" 2>/dev/null | sed -n 's/^ *variant *//p' || true
}
# interface | property | value
props=(
    "org.mpris.MediaPlayer2|Identity|string \"Lyrovane\""
    "org.mpris.MediaPlayer2|DesktopEntry|string \"lyrovane-suite\""
    "org.mpris.MediaPlayer2.Player|CanPause|boolean true"
    "org.mpris.MediaPlayer2.Player|CanPlay|boolean true"
    "org.mpris.MediaPlayer2.Player|CanControl|boolean true"
    "org.mpris.MediaPlayer2.Player|CanSeek|boolean false"
)
for p in "${props[@]}"; do
    IFS='|' read -r iface name want <<<"$p"
    got=$(prop "$iface" "$name")
    if [ "$got" = "$want" ]; then pass "$name: $want"; else fail "$name: [$got], wanted [$want]"; fi
done
# xesam:title | mpris:length (us) | xesam:url
meta=$("${P[@]}" metadata --format '{{xesam:title}}|{{mpris:length}}|{{xesam:url}}|{{mpris:trackid}}')
want_len=$(python3 -c 'print(800 * 65536 * 1000000 // 1193182)')
IFS='|' read -r title length url trackid <<<"$meta"
if [ "$title" = long.syp ] && [ "$length" = "$want_len" ] && [ "$url" = "file://$WORK/long.syp" ] && [[ $trackid == *'/org/lyrovane/track/'* ]]; then
    pass "metadata: title, length $length us, url, track id"
else
    fail "metadata: [$meta], wanted long.syp|$want_len|file://$WORK/long.syp|/..."
fi
vol=$("${P[@]}" volume)
if python3 -c "import sys; sys.exit(0 if abs($vol - 0.8) < 1e-6 else 1)"; then pass "Volume 0.8 for /V:204"; else fail "volume [$vol]"; fi
if [ "$("${P[@]}" status)" = Playing ]; then pass "status: Playing"; else fail "status [$("${P[@]}" status)]"; fi

# The changes, as the desktop hears them: one line per signalled change.
"${P[@]}" --follow status >follow.out 2>/dev/null &
FPID=$!
first_line() { [ -s follow.out ]; }
wait_until 5 first_line || fail "playerctl --follow says nothing"
json() { "$L" --status --json | python3 -c 'import json, sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }

"${P[@]}" pause
paused() { [ "$(json state)" = paused ]; }
if wait_until 5 paused && [ "$("${P[@]}" status)" = Paused ]; then pass "Pause: the copy pauses, status Paused"; else fail "Pause: state [$(json state)]"; fi
p1=$(json position_ticks)
pos1=$("${P[@]}" position)
sleep 0.5
if [ "$(json position_ticks)" = "$p1" ] && [ "$("${P[@]}" position)" = "$pos1" ]; then pass "paused: the position holds ($pos1 s)"; else fail "position moved while paused"; fi
"${P[@]}" play
playing() { [ "$(json state)" = playing ]; }
if wait_until 5 playing && [ "$("${P[@]}" status)" = Playing ]; then pass "Play: playing again"; else fail "Play: state [$(json state)]"; fi
"${P[@]}" play-pause
if wait_until 5 paused; then pass "PlayPause pauses"; else fail "PlayPause: [$(json state)]"; fi
# The front's own --resume is seen on the bus too.
"$L" --resume >/dev/null || fail "--resume"
follows() { [ "$(tr -d '\r' <follow.out | tr '\n' ' ')" = "Playing Paused Playing Paused Playing " ]; }
if wait_until 5 follows; then pass "every change signalled: $(tr '\n' ' ' <follow.out)"; else fail "signalled: [$(tr '\n' ' ' <follow.out)]"; fi
"$L" /M /V:51 || fail "/V:51"
vol20() { python3 -c "import sys; sys.exit(0 if abs($("${P[@]}" volume) - 0.2) < 1e-6 else 1)"; }
if wait_until 5 vol20; then pass "/V:51 shows as Volume 0.2"; else fail "volume after /V:51: $("${P[@]}" volume)"; fi
pid=$(owner_pid)
"${P[@]}" stop
gone() { ! pid_alive "$pid" && ! copy_present; }
if wait_until 5 gone; then pass "Stop: the copy is gone"; else fail "Stop: copy $pid stays"; fi
kill "$FPID" 2>/dev/null || true
FPID=""
finish
