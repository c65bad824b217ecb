#!/usr/bin/env bash
# make install DESTDIR=... PREFIX=... stages the whole tree under DESTDIR and
# nothing elsewhere; a C program builds against the staged library with
# pkg-config and steers the staged player; make uninstall takes it all away
# again and leaves other files alone.
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/common.sh"
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/player.sh"
BUILD=$(cd "$BIN/.." && pwd)
PREFIX=/opt/lyrovane-e2e-$$
STAGE=$WORK/stage
ROOT=$STAGE$PREFIX
# The Makefile as a user runs it, not as a part of the make that runs the
# tests: none of its flags (CMAKE_FLAGS would configure the build again).
mk() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s --no-print-directory -C "$SRC" BUILD="$BUILD" JOBS=2 "$@"; }

mk install DESTDIR="$STAGE" PREFIX="$PREFIX" >"$WORK/install.log" 2>&1 || fail "make install: $(tail -3 "$WORK/install.log")"
if [ -e "$PREFIX" ]; then fail "files written to the real $PREFIX"; rm -rf "$PREFIX"; else pass "nothing in the real $PREFIX"; fi
outside=$(find "$STAGE" -mindepth 1 \( -type f -o -type l \) ! -path "$ROOT/*" | head -5)
if [ -z "$outside" ]; then pass "every staged file is under DESTDIR/PREFIX"; else fail "staged outside PREFIX: $outside"; fi
for f in bin/lyrovane libexec/lyrovane/lyrovane-resident lib/liblvlibx.so lib/liblvlibx.so.1 include/lyrovane/lvlibx.h \
    lib/pkgconfig/lyrovane-lvlibx.pc share/lyrovane/demo.syp share/man/man3/lvlibx.3.gz; do
    if [ -e "$ROOT/$f" ]; then pass "staged $f"; else fail "missing $f"; fi
done

# pkg-config over the staged tree (the sysroot is DESTDIR); a C program of
# the library's user, warnings as errors.
export PKG_CONFIG_PATH=$ROOT/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$STAGE
flags=$(pkg-config --cflags --libs lyrovane-lvlibx) || fail "pkg-config knows no lyrovane-lvlibx"
if [ "$(pkg-config --modversion lyrovane-lvlibx)" = 1.0 ]; then pass "version 1.0"; else fail "pkg-config version"; fi
# Under make check-sanitize the library carries ASan, the program does not.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"; fi
cat >"$WORK/app.c" <<'C'
#define _POSIX_C_SOURCE 199309L
#include <lyrovane/lvlibx.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

int main(void)
{
    if (lv_in_mem()) { puts("a copy plays already"); return 1; }
    if (lv_play("demo", 200, 1) != 1) { puts("lv_play did not start the player"); return 1; }
    const struct timespec step = {0, 50000000};
    const char *block = NULL;
    for (int i = 0; i < 100 && !(block = lv_in_mem()); ++i) nanosleep(&step, NULL);
    if (!block || memcmp(block, "QZKMUSIC->", 10) != 0) { puts("no copy plays"); return 1; }
    if (lv_volume(100) != 0) { puts("lv_volume refused"); return 1; }
    if (lv_off() != 0) { puts("lv_off refused"); return 1; }
    puts("played");
    return 0;
}
C
# shellcheck disable=SC2086 # the flags are words
if cc -std=c11 -Wall -Wextra -Werror -o "$WORK/app" "$WORK/app.c" $flags 2>"$WORK/cc.log"; then
    pass "a C program builds with pkg-config's flags"
else
    fail "cc: $(cat "$WORK/cc.log")"
fi
if readelf -d "$WORK/app" | grep -q 'NEEDED.*\[liblvlibx.so.1\]'; then pass "it needs liblvlibx.so.1"; else fail "no liblvlibx.so.1 needed"; fi
# The player it starts is the staged one, found along PATH: demo.syp is only
# in the staged share/lyrovane.
out=$(cd "$WORK" && PATH=$ROOT/bin:$PATH LD_LIBRARY_PATH=$ROOT/lib timeout 20 ./app 2>&1) || true
if [ "$out" = played ]; then pass "the program plays demo through the staged player and stops it"; else fail "app: $out"; fi
wait_until 5 copy_gone || fail "the copy stayed"

# A file of another package in one of the suite's directories stays.
touch "$ROOT/share/man/man1/other.1"
mk uninstall DESTDIR="$STAGE" PREFIX="$PREFIX" >"$WORK/uninstall.log" 2>&1 || fail "make uninstall: $(tail -3 "$WORK/uninstall.log")"
left=$(find "$STAGE" \( -type f -o -type l \) ! -name other.1)
if [ -z "$left" ]; then pass "make uninstall removed every file"; else fail "left after uninstall: $(echo "$left" | head -5)"; fi
if [ -e "$ROOT/share/man/man1/other.1" ]; then pass "another package's file stays"; else fail "uninstall removed other.1"; fi
for d in share/lyrovane include/lyrovane; do
    if [ -e "$ROOT/$d" ]; then fail "$d stays"; else pass "$d removed"; fi
done

# Straight into a live prefix (no DESTDIR): the desktop's caches follow the
# install and the uninstall.
LIVE=$WORK/live
mk install PREFIX="$LIVE" >"$WORK/live.log" 2>&1 || fail "make install PREFIX: $(tail -3 "$WORK/live.log")"
if grep -qs 'audio/x-lyrovane-song' "$LIVE/share/mime/globs2"; then pass "the MIME database knows songs"; else fail "no song type in the MIME database"; fi
if grep -qs 'lyrovane-suite.desktop' "$LIVE/share/applications/mimeinfo.cache"; then pass "mimeinfo.cache names the launcher"; else fail "mimeinfo.cache lacks the launcher"; fi
mk uninstall PREFIX="$LIVE" >>"$WORK/live.log" 2>&1 || fail "make uninstall PREFIX: $(tail -3 "$WORK/live.log")"
if grep -rqs lyrovane "$LIVE/share/mime" "$LIVE/share/applications"; then
    fail "the caches still name the suite: $(grep -rls lyrovane "$LIVE/share/mime" "$LIVE/share/applications" | head -3)"
else
    pass "after uninstall the caches name nothing of the suite"
fi
if [ ! -e "$LIVE" ]; then pass "the prefix the install made is gone"; else fail "left in $LIVE: $(find "$LIVE" | head -5)"; fi

# An empty prefix is empty again: no directory, cache or note is left; a
# prefix with another package's MIME type keeps its database, without ours.
EMPTY=$WORK/empty
mkdir -p "$EMPTY"
mk install PREFIX="$EMPTY" >"$WORK/empty.log" 2>&1 || fail "make install into an empty prefix: $(tail -3 "$WORK/empty.log")"
[ -s "$EMPTY/share/mime/mime.cache" ] || fail "no MIME database was made"
mk uninstall PREFIX="$EMPTY" >>"$WORK/empty.log" 2>&1 || fail "make uninstall: $(tail -3 "$WORK/empty.log")"
left=$(find "$EMPTY" -mindepth 1)
if [ -z "$left" ]; then pass "install then uninstall leaves an empty prefix empty"; else fail "left: $(echo "$left" | head -5)"; fi
mkdir -p "$EMPTY/share/mime/packages"
cat >"$EMPTY/share/mime/packages/other.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-test"><glob pattern="*.othertest"/></mime-type>
</mime-info>
XML
mk install PREFIX="$EMPTY" >>"$WORK/empty.log" 2>&1 || fail "make install beside another type"
mk uninstall PREFIX="$EMPTY" >>"$WORK/empty.log" 2>&1 || fail "make uninstall beside another type"
if grep -qs othertest "$EMPTY/share/mime/globs2" && ! grep -qs lyrovane "$EMPTY/share/mime/globs2"; then
    pass "another package's MIME type keeps its database"
else
    fail "the MIME database beside another type: $(head -3 "$EMPTY/share/mime/globs2" 2>/dev/null)"
fi
finish
