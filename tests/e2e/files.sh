#!/usr/bin/env bash
# Files as the programs meet them: names that are no files (FIFOs, devices),
# outputs that are the song or each other, links written through, modes and
# groups kept, read-only files refused, full disks, interrupted renders and
# every failing call of the writer, none of which leaves anything behind.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"
R=$BIN/lyrovane-render
DEMO=$SRC/assets/demo.syp

# Runs a program with a bound on its time; sets out (stdout and stderr) and rc.
run() {
    set +e
    out=$(timeout 20 "$@" 2>&1)
    rc=$?
    set -e
}
check() { # what wanted-rc pattern
    if [ "$rc" = "$2" ] && grep -q -- "$3" <<<"$out"; then pass "$1"; else fail "$1: exit $rc, wanted $2 and '$3': $out"; fi
}
temps_left() { find . -maxdepth 1 -regextype posix-extended -regex '.*\.[A-Za-z0-9]{6}' -printf '%f\n'; }
has_temps() { [ -n "$(temps_left)" ]; }

# --- a FIFO named like a song ----------------------------------------------------
mkfifo X.SYP
run "$L" X.SYP
check "lyrovane: a FIFO song is not found, at once" 0 "^X.SYP not found$"
if copy_present; then fail "a copy started on a FIFO"; else pass "no copy started"; fi
run "$R" X.SYP -o x.wav
check "lyrovane-render: a FIFO song is refused" 1 "cannot read X.SYP: not a regular file"
if [ ! -e x.wav ]; then pass "no output for a FIFO song"; else fail "x.wav written"; fi

# --- a FIFO named SOUND.CFG --------------------------------------------------------
cp "$DEMO" demo.syp
mkfifo SOUND.CFG
run env -u BLASTER -u DISPLAY -u WAYLAND_DISPLAY "$L" demo.syp /M
check "lyrovane: a FIFO SOUND.CFG counts as missing" 0 ""
if wait_until 5 copy_present; then
    pass "the copy plays with the default card"
else
    fail "no copy after a FIFO SOUND.CFG"
fi
stop_copy
if [ -p SOUND.CFG ]; then pass "the FIFO SOUND.CFG is left alone"; else fail "SOUND.CFG replaced"; fi
mkdir fake
cp "$BIN/lv_probe" fake/
printf '#!/bin/sh\nexit 0\n' > fake/lyrovane-setup
chmod +x fake/lyrovane-setup
run env -u BLASTER fake/lv_probe setup x 0
check "lv_setup: a FIFO SOUND.CFG is no configuration" 0 "^1$"
rm SOUND.CFG

# --- outputs that are the song, or each other: refused by identity ---------------------
cp "$DEMO" song.syp
ln -s song.syp link.wav
ln song.syp hard.wav
cp song.syp keep.syp
for args in "-o ./song.syp" "-o x.wav --trace ./song.syp" "-o ./a.wav --vgm a.wav" "-o link.wav" \
    "-o hard.wav" "-o $WORK/x.wav --trace x.wav" "-o x.wav --vgm ../$(basename "$WORK")/x.wav"; do
    # shellcheck disable=SC2086
    run "$R" song.syp $args
    check "same file refused: $args" 2 "are the same file"
    if cmp -s song.syp keep.syp; then pass "the song is whole after $args"; else fail "the song changed with $args"; fi
done
if [ -z "$(ls a.wav x.wav 2>/dev/null)" ] && [ -z "$(temps_left)" ]; then
    pass "nothing written for same-file refusals"
else
    fail "left: $(ls)"
fi

# --- an output that cannot be opened ------------------------------------------------------
run "$R" song.syp -o out.wav --trace /nonexistent/x
check "--trace /nonexistent/x is an error" 1 "cannot write /nonexistent/x: No such file or directory"
if [ ! -e out.wav ]; then pass "no WAV without its trace"; else fail "out.wav written"; fi
dev=/dev/full
if [ "$(id -u)" = 0 ]; then mknod full c 1 7 && dev=$WORK/full; fi
run "$R" song.syp -o "$dev"
check "a device as -o is refused" 1 "cannot write $dev: not a regular file"
run env SDL_VIDEODRIVER=dummy "$BIN/gfx-demo" --frames 2 --screenshot "$dev"
check "gfx-demo --screenshot on a device is refused" 1 "cannot write $dev: not a regular file"
if [ -c "$dev" ]; then pass "the device is still a device"; else fail "$dev was replaced"; fi

# --- a full disk (a file-size limit, with SIGXFSZ ignored: the write fails) ----------------
cp song.syp big.wav
run bash -c "trap '' XFSZ; ulimit -f 64; exec '$R' song.syp -o big.wav"
check "a render that runs out of room names the cause" 1 "cannot write big.wav: File too large"
if cmp -s big.wav song.syp; then pass "the old file is whole"; else fail "the old file changed"; fi
run bash -c "ulimit -f 64; exec '$R' song.syp -o big.wav"
if [ "$rc" = $((128 + 25)) ]; then pass "SIGXFSZ still ends it"; else fail "exit $rc for SIGXFSZ"; fi
if [ -z "$(temps_left)" ]; then pass "no temporary file after a full disk"; else fail "left: $(temps_left)"; fi

# --- longer than a WAV file holds -----------------------------------------------------------
run "$R" song.syp -o long.wav --seconds 86400 --rate 192000
check "a render past 4 GiB is refused" 2 "the longest is 11184 seconds"
run "$R" song.syp -o long.wav --seconds 43196
check "at the chip's rate the longest is 43195 s" 2 "the longest is 43195 seconds"
run "$R" song.syp -o long.wav --seconds 43195
check "43195 s fits (the song ends long before)" 0 ""
if [ -e long.wav ]; then pass "the fitting render is written"; else fail "long.wav missing"; fi

# --- interrupted renders leave no temporary file -------------------------------------------------
for sig in INT TERM HUP; do
    rm -f long.wav long.vgm long.trace
    # A background job of a script starts with SIGINT ignored: give it back.
    env --default-signal=INT "$R" song.syp -o long.wav --vgm long.vgm --trace long.trace --repeat --seconds 3000 &
    pid=$!
    wait_until 10 has_temps || fail "SIG$sig: no render started"
    sleep 0.2
    kill -"$sig" "$pid"
    set +e; wait "$pid"; rc=$?; set -e
    if [ "$rc" -gt 128 ]; then pass "SIG$sig ends the render ($rc)"; else fail "SIG$sig: exit $rc"; fi
    if [ -z "$(temps_left)" ] && [ ! -e long.wav ] && [ ! -e long.vgm ] && [ ! -e long.trace ]; then
        pass "SIG$sig leaves no file behind"
    else
        fail "SIG$sig left: $(ls -A)"
    fi
done

# --- links written through, modes kept --------------------------------------------------------
mkdir real
printf old > real/out.wav
chmod 0640 real/out.wav
ln -s real/out.wav out.wav
run "$R" song.syp -o out.wav --seconds 1
check "a render through a link" 0 ""
if [ -L out.wav ] && [ "$(head -c 4 real/out.wav)" = RIFF ]; then
    pass "the link stays, its file is the WAV"
else
    fail "link not written through"
fi
if [ "$(stat -c %a real/out.wav)" = 640 ]; then
    pass "the mode is kept"
else
    fail "mode $(stat -c %a real/out.wav)"
fi
# A file its owner may not write is refused, as cp refuses it; the old one
# stays, mode and bytes. (Root too: the rule is the writer's, not the kernel's.)
for mode in 000 444 466; do
    printf old > locked.wav
    chmod "$mode" locked.wav
    run "$R" song.syp -o locked.wav --seconds 1
    check "a mode-$mode output is refused" 1 "^lyrovane-render: cannot write locked.wav: read-only file$"
    if [ "$((8#$(stat -c %a locked.wav)))" = "$((8#$mode))" ] && [ "$(cat locked.wav)" = old ] && [ -z "$(temps_left)" ]; then
        pass "the mode-$mode file stays as it was"
    else
        fail "mode-$mode: now mode $(stat -c %a locked.wav), temporary files [$(temps_left)]"
    fi
    rm -f locked.wav
done
# The old mode exactly (no bits added for the owner), and the old group
# where the user may give it.
printf old > exact.wav
chmod 0204 exact.wav
run "$R" song.syp -o exact.wav --seconds 1
check "a write-only output is written" 0 ""
if [ "$(stat -c %a exact.wav)" = 204 ]; then pass "mode 0204 kept exactly"; else fail "mode $(stat -c %a exact.wav)"; fi
if [ "$(id -u)" = 0 ]; then
    printf old > group.wav
    chown 0:4243 group.wav
    chmod 0664 group.wav
    run "$R" song.syp -o group.wav --seconds 1
    if [ "$rc" = 0 ] && [ "$(stat -c %g:%a group.wav)" = 4243:664 ] && [ "$(head -c 4 group.wav)" = RIFF ]; then
        pass "the old group (4243) and mode are kept"
    else
        fail "group.wav: exit $rc, group and mode $(stat -c %g:%a group.wav)"
    fi
else
    echo "skip: keeping another group needs root"
fi
run "$R" song.syp -o again.wav --seconds 1 --trace t.trace
run "$R" song.syp -o again.wav --seconds 1 --trace t.trace
run "$R" song.syp -o once.wav --seconds 1 --trace once.trace
if cmp -s t.trace once.trace; then pass "--trace writes a fresh file"; else fail "--trace appended"; fi

# --- every failing call of the writer, made to fail in the real program -----------------
# fail_call.so fails one call on the output's files with the errno given: the
# old file stays byte for byte, no temporary file is left, the cause is named.
# A directory's sync comes after the rename: the new file is in place then,
# and the failure is still reported (the disk did not say it holds it).
FAIL_SO=$BIN/fail_call.so
# A preloaded library comes before the sanitizer's runtime under check-sanitize.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"; fi
head -c 3000 /dev/urandom > old.bin
while read -r call errno after why; do
    cp old.bin out.wav
    run env LD_PRELOAD="$FAIL_SO" LYROVANE_FAIL_CALL="$call" LYROVANE_FAIL_ERRNO="$errno" LYROVANE_FAIL_NAME=out.wav \
        "$R" song.syp -o out.wav --seconds 1
    check "$call failing ($why)" 1 "^lyrovane-render: cannot write out.wav: $why$"
    if [ "$after" = old ] && cmp -s out.wav old.bin; then
        pass "$call: the old file is whole"
    elif [ "$after" = new ] && [ "$(head -c 4 out.wav)" = RIFF ]; then
        pass "$call: the rename was done, the new file is whole"
    else
        fail "$call: out.wav is neither the old file nor a whole new one"
    fi
    if [ -z "$(temps_left)" ]; then pass "$call: no temporary file"; else fail "$call left $(temps_left)"; fi
done <<'CASES'
mkostemp 28 old No space left on device
fchown 5 old Input/output error
fchmod 5 old Input/output error
fwrite 28 old No space left on device
fflush 122 old Disk quota exceeded
fsync 5 old Input/output error
fclose 5 old Input/output error
rename 5 old Input/output error
fsync-dir 5 new Input/output error
CASES
# A group the user may not give is no failure; a directory that cannot be
# synced at all (EINVAL) neither.
cp old.bin out.wav
run env LD_PRELOAD="$FAIL_SO" LYROVANE_FAIL_CALL=fchown LYROVANE_FAIL_ERRNO=1 LYROVANE_FAIL_NAME=out.wav \
    "$R" song.syp -o out.wav --seconds 1
check "fchown refused (EPERM) is no failure" 0 ""
run env LD_PRELOAD="$FAIL_SO" LYROVANE_FAIL_CALL=fsync-dir LYROVANE_FAIL_ERRNO=22 "$R" song.syp -o out.wav --seconds 1
check "a directory that cannot sync (EINVAL) is no failure" 0 ""

# Finding the umask for a new file does not set it: set to 0 and back, it
# would be 0 for a moment for every thread of the program (the composer
# writes from two).
rm -f fresh.wav
run env LD_PRELOAD="$FAIL_SO" LYROVANE_FAIL_CALL=umask "$R" song.syp -o fresh.wav --seconds 1
if [ "$rc" = 0 ] && ! grep -q "umask(" <<<"$out" && [ "$(stat -c %a fresh.wav)" = "$(printf %o $((0666 & ~$(umask))))" ]; then
    pass "a new file gets the umask's mode, the umask untouched"
else
    fail "new file: exit $rc, mode $(stat -c %a fresh.wav 2>/dev/null), $out"
fi

# --- warnings from shared code carry the program's own name ------------------------------------
run env LYROVANE_CARD=bogus LYROVANE_OPL=bogus "$R" song.syp -o named.wav --seconds 1
check "the render's card warning is its own" 0 "^lyrovane-render: LYROVANE_CARD=\"bogus\" not understood"
check "the render's core warning is its own" 0 "^lyrovane-render: LYROVANE_OPL=\"bogus\" not understood"
if grep -q "^lyrovane:" <<<"$out"; then
    fail "a warning still says lyrovane: $out"
else
    pass "no warning under another name"
fi
finish
