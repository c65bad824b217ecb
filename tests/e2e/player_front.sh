#!/usr/bin/env bash
# What a run loads: lyrovane answers remote commands, the help and the errors
# before an install without mapping SDL2, libadplug or ncurses, and starts
# lyrovane-resident, found beside it, only to install; the render tool never
# maps SDL2 or ncurses. The dynamic loader's own log (LD_DEBUG=files) says
# which libraries each run opened.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

# loaded WHAT CMD...: the shared libraries the run opened, one a line.
loaded() { { LD_DEBUG=files "$@" 2>&1 >/dev/null || true; } | sed -n 's/.*file=\([^ ]*\).*\[0\];  needed by.*/\1/p' | sort -u; }
heavy() { grep -E 'libSDL2|libadplug|libncurses|libtinfo' || true; }

python3 "$SONG" song.syp 0:200:60/8,62/8,64/8,65/8
check_light() {
    local what=$1; shift
    local libs; libs=$(loaded "$@" | heavy)
    if [ -z "$libs" ]; then pass "$what loads nothing heavy"; else fail "$what loaded: $libs"; fi
}
check_light "help" "$L" /?
check_light "no file name" "$L"
check_light "/F with nothing playing" "$L" /F
check_light "/Q with nothing playing" "$L" /Q /M

# The install path starts the installing half: it plays, and the front's
# messages are as before.
out=$("$L" song /R)
case "$out" in *"Playing SONG.SYP") pass "installs through lyrovane-resident" ;; *) fail "install said [$out]" ;; esac
wait_until 5 copy_present || fail "no copy after the install"
if [ "$(basename "$(readlink "/proc/$(owner_pid)/exe")")" = lyrovane-resident ]; then
    pass "the copy is the installing half"
else
    fail "the copy is $(readlink "/proc/$(owner_pid)/exe")"
fi
check_light "/V:100 to the playing copy" "$L" /V:100
check_light "a song change" "$L" song /M
out=$("$L" /M /V:100; echo "rc=$?")
if [ "$out" = "rc=0" ]; then
    pass "remote command under /M says nothing"
else
    fail "remote command: [$out]"
fi
stop_copy
wait_until 5 copy_gone || fail "copy still there"

# Without the installing half beside it (or on PATH), the front says why.
mkdir alone && cp "$L" alone/lyrovane
out=$(PATH=/nonexistent alone/lyrovane /M song 2>&1; echo "rc=$?")
case "$out" in *"cannot start lyrovane-resident"*"rc=1") pass "missing installer named" ;; *) fail "missing installer: [$out]" ;; esac
# ... but what needs no install still works.
out=$(PATH=/nonexistent alone/lyrovane /M /Q; echo "rc=$?")
if [ "$out" = "rc=0" ]; then
    pass "alone: /Q"
else
    fail "alone /Q: [$out]"
fi

libs=$(loaded "$BIN/lyrovane-render" --help | grep -E 'libSDL2|libncurses|libtinfo' || true)
if [ -z "$libs" ]; then
    pass "render --help maps no SDL2 or ncurses"
else
    fail "render --help loaded: $libs"
fi
libs=$(loaded "$BIN/lyrovane-render" song.syp -o x.wav --seconds 1 --quiet | grep -E 'libSDL2|libncurses|libtinfo' || true)
if [ -z "$libs" ] && [ -s x.wav ]; then
    pass "a render maps no SDL2 or ncurses"
else
    fail "render loaded: $libs"
fi
finish
