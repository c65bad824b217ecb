#!/usr/bin/env bash
# The playing copy's segment in /dev/shm, where a real second user can reach
# it: a name that user took first (said once, naming the holder and the way
# out), and a segment opened to others by a chmod (closed again by the copy,
# so the other user cannot steer it). Needs root to make the second user.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
# shellcheck source=lib/second_user.sh
. "$(dirname "$0")/lib/second_user.sh"
cd "$WORK"

second_user lyv
SHM=/dev/shm/lyrovane-$(id -u)-$LYROVANE_INSTANCE
cleanup() {
    stop_copy
    rm -f "$SHM"
    second_user_remove
    rm -rf "$WORK"
}
trap cleanup EXIT

python3 "$SONG" long.syp 0:200:60/8,62/8,64/8,65/8,67/8,69/8,71/8,72/8

# --- the name taken by another user ------------------------------------------------
# Without a usable XDG_RUNTIME_DIR the segment's name is in /dev/shm, and the
# other user makes it first. Every run says so in one line on stderr,
# naming the holder (uid and name) and the way out, and ends with 1; another
# LYROVANE_INSTANCE works at once.
# shellcheck disable=SC2016 # for the inner shell
as_other /bin/sh -c 'umask 077 && : >"$1"' sh "$SHM" || fail "the other user could not make $SHM"
mkdir -m 755 "$WORK/open"
chmod 755 "$WORK/open"
want="lyrovane: segment $SHM belongs to another user (uid $OUID, $OTHER), who can keep it for good (LYROVANE_INSTANCE=NAME picks another name); no copy can be started or steered through it"
# XDG_RUNTIME_DIR as the run sees it | arguments
runs=(
    "unset|long"
    "unset|/M long"
    "unset|/Q"
    "unset|--status"
    "$WORK/open|/M long"
    "relative|/R"
)
for r in "${runs[@]}"; do
    xdg=${r%%|*} args=${r#*|}
    rc=0
    if [ "$xdg" = unset ]; then
        # shellcheck disable=SC2086 # split on purpose
        env -u XDG_RUNTIME_DIR "$L" $args >out 2>err || rc=$?
    else
        # shellcheck disable=SC2086
        XDG_RUNTIME_DIR=$xdg "$L" $args >out 2>err || rc=$?
    fi
    if [ "$rc" = 1 ] && [ "$(cat err)" = "$want" ]; then
        pass "XDG_RUNTIME_DIR $xdg, $args: one line naming $OTHER and LYROVANE_INSTANCE, exit 1"
    else
        fail "XDG_RUNTIME_DIR $xdg, $args: rc $rc, stderr [$(cat err)]"
    fi
done
if [ "$(stat -c %U "$SHM" 2>/dev/null)" = "$OTHER" ]; then pass "the other user's file is left alone"; else fail "$SHM changed"; fi
SEG=/dev/shm/lyrovane-$(id -u)-$LYROVANE_INSTANCE-2
if LYROVANE_INSTANCE=$LYROVANE_INSTANCE-2 env -u XDG_RUNTIME_DIR "$L" /M long 2>err && wait_until 5 copy_present; then
    pass "with another LYROVANE_INSTANCE the player works"
else
    fail "another instance: [$(cat err)]"
fi
LYROVANE_INSTANCE=$LYROVANE_INSTANCE-2 env -u XDG_RUNTIME_DIR "$L" /M /Q || fail "/Q of the other instance"
wait_until 5 copy_gone || fail "the other instance's copy stays"
rm -f "$SHM"

# --- a segment opened to the other user ----------------------------------------------
# The owner opens the playing copy's segment by mistake; the copy closes it
# again, so the other user cannot open it to steer the copy, and the owner
# still can.
SEG=$SHM
unset XDG_RUNTIME_DIR
"$L" /M /R long || fail "install in /dev/shm"
wait_until 5 copy_present || fail "no copy in /dev/shm"
chmod 666 "$SEG"
private() { [ "$(stat -c %a "$SEG" 2>/dev/null)" = 600 ]; }
if wait_until 5 private; then pass "chmod 666: the copy puts back 0600"; else fail "chmod 666: mode $(stat -c %a "$SEG")"; fi
# shellcheck disable=SC2016 # for the inner shell
if as_other /bin/sh -c 'exec 3<>"$1"' sh "$SEG" 2>/dev/null; then
    fail "the other user opens the segment to write"
else
    pass "the other user cannot open the segment"
fi
if "$L" /Q >out 2>err && grep -q "^Music Stopped$" out && wait_until 5 copy_gone; then pass "the owner's /Q stops the copy"; else fail "owner's /Q: [$(cat out)] [$(cat err)]"; fi

finish
