#!/usr/bin/env bash
# One copy per user, whatever the shell: a real second user whose login
# directory /run/user/UID this test makes (as a login would), and shells of
# that user with and without XDG_RUNTIME_DIR (as su -, sudo -u and cron have
# none). Every one of them reaches the same copy. Needs root for the user.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
# shellcheck source=lib/second_user.sh
source "$(dirname "$0")/lib/second_user.sh"
cd "$WORK"

second_user lyr
RUN=/run/user/$OUID
NAME=lyrovane-$OUID-$LYROVANE_INSTANCE
# The copies are that user's: found by their segment, in either place.
user_pids() { for f in "$RUN/$NAME" "/dev/shm/$NAME" "$WORK/home/xdg/$NAME"; do od -An -t d4 -j 8 -N 4 "$f" 2>/dev/null | tr -d ' '; done; }
cleanup() {
    for p in $(user_pids); do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$RUN"
    rm -f "/dev/shm/$NAME"
    second_user_remove
    rm -rf "$WORK"
}
trap cleanup EXIT

chmod 755 "$WORK"
mkdir -m 700 home
chown "$OTHER" home
cd home
python3 "$SONG" long.syp 0:200:60/8,62/8,64/8,65/8,67/8,69/8,71/8,72/8
chown "$OTHER" long.syp
cp long.syp other.syp
chown "$OTHER" other.syp
# A login's directory: the user's own, 0700.
make_run() { mkdir -p /run/user && mkdir -m 700 "$RUN" && chown "$OTHER" "$RUN"; }

# with | without: how the user's shell is started.
with_xdg() { as_other env XDG_RUNTIME_DIR="$RUN" "$L" "$@"; }
without_xdg() { as_other env -u XDG_RUNTIME_DIR "$L" "$@"; }
status_pid() { "$@" --status 2>/dev/null | sed -n 's/^PID: *//p'; }
user_gone() { [ -z "$(user_pids)" ]; }

# --- started with the variable, steered without it, and the reverse ------------------
# start | steer | where /run/user/UID is when the copy starts
cases=(
    "with_xdg|without_xdg|made"
    "without_xdg|with_xdg|made"
    "without_xdg|with_xdg|later"
)
for c in "${cases[@]}"; do
    IFS='|' read -r start steer run <<<"$c"
    rm -rf "$RUN"
    [ "$run" = made ] && make_run
    what="started $start (/run/user/UID $run), steered $steer"
    "$start" /M long || fail "$what: install"
    [ "$run" = later ] && make_run
    pid=$(status_pid "$start")
    if [ -n "$pid" ] && [ "$(status_pid "$steer")" = "$pid" ]; then pass "$what: --status finds copy $pid"; else fail "$what: status [$pid] [$(status_pid "$steer")]"; fi
    # A song given from the other shell changes the song of that copy
    # rather than starting a second one.
    out=$("$steer" other 2>&1 | tail -1)
    if [ "$out" = "Music Changed" ] && [ "$(user_pids | wc -w)" = 1 ]; then pass "$what: a song change, no second copy"; else fail "$what: [$out], copies $(user_pids)"; fi
    out=$("$steer" /Q 2>&1 | tail -1)
    if [ "$out" = "Music Stopped" ] && wait_until 5 user_gone; then pass "$what: /Q stops it"; else fail "$what: /Q [$out], copies $(user_pids)"; fi
done

# --- where the segment is ------------------------------------------------------------
# Without the variable: /run/user/UID when it is the user's own 0700
# directory, else /dev/shm as before.
rm -rf "$RUN"
make_run
without_xdg /M long || fail "install"
if [ -e "$RUN/$NAME" ] && [ ! -e "/dev/shm/$NAME" ]; then pass "no XDG_RUNTIME_DIR: the segment is in /run/user/UID"; else fail "segment not in $RUN: $(user_pids)"; fi
without_xdg /M /Q
wait_until 5 user_gone || fail "copy stays"
chmod 755 "$RUN"
without_xdg /M long || fail "install"
if [ -e "/dev/shm/$NAME" ] && [ ! -e "$RUN/$NAME" ]; then pass "/run/user/UID open to others: not used, /dev/shm"; else fail "open run dir: $(user_pids)"; fi
without_xdg /M /Q
wait_until 5 user_gone || fail "copy stays"
rm -rf "$RUN"
# A runtime directory of another name reaches a copy in /run/user/UID too.
make_run
mkdir -m 700 xdg
chown "$OTHER" xdg
without_xdg /M long || fail "install"
pid=$(status_pid without_xdg)
if [ -n "$pid" ] && [ "$(as_other env XDG_RUNTIME_DIR="$PWD/xdg" "$L" --status | sed -n 's/^PID: *//p')" = "$pid" ]; then
    pass "another private XDG_RUNTIME_DIR finds the copy in /run/user/UID"
else
    fail "custom runtime dir: copy $pid not found"
fi
without_xdg /M /Q
wait_until 5 user_gone || fail "copy stays"
finish
