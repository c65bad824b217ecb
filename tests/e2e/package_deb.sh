#!/usr/bin/env bash
# make deb builds a package whose dependencies are computed, which holds the
# manual pages, songs, example score, desktop entries, types, icon, copyright
# and changelog, whose programs run from a temporary root it is unpacked
# into, and in which lintian finds no error (its warnings are those docs/INSTALLING.md names).
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/common.sh"
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/player.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
BUILD=$(cd "$BIN/.." && pwd)
mkdir "$WORK/out"
# The Makefile as a user runs it: none of the flags of a make that runs the tests.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s --no-print-directory -C "$SRC" deb BUILD="$BUILD" JOBS=2 DEB_DIR="$WORK/out" >"$WORK/deb.log" 2>&1 ||
    { fail "make deb: $(tail -5 "$WORK/deb.log")"; finish; }
deb=$(echo "$WORK"/out/lyrovane_*.deb)
[ -f "$deb" ] || { fail "no .deb in $WORK/out"; finish; }
pass "built $(basename "$deb")"
check() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got [$3], wanted [$2]"; fi; }
check "package name" lyrovane "$(dpkg-deb -f "$deb" Package)"
check "section" sound "$(dpkg-deb -f "$deb" Section)"

# Dependencies from dpkg-shlibdeps: the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 libadplug- libncursesw6 zlib1g libstdc++6; do
    [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
pass "Depends: $depends"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$WORK/contents"
for f in usr/bin/lyrovane usr/lib/liblvlibx.so.1 usr/include/lyrovane/lvlibx.h usr/lib/pkgconfig/lyrovane-lvlibx.pc \
    usr/share/lyrovane/demo.syp usr/share/lyrovane/title.syp usr/share/lyrovane/example.lvx \
    usr/share/man/man1/lyrovane.1.gz usr/share/man/man1/lyrovane-setup.1.gz usr/share/man/man3/lvlibx.3.gz \
    usr/share/applications/lyrovane-suite.desktop usr/share/applications/lyrovane-composer.desktop \
    usr/share/mime/packages/lyrovane.xml usr/share/icons/hicolor/48x48/apps/lyrovane.png \
    usr/share/doc/lyrovane/copyright usr/share/doc/lyrovane/changelog.gz; do
    grep -qx "$f" "$WORK/contents" || fail "the package lacks /$f"
done
if grep -v '^usr/' "$WORK/contents" | grep -qv '^$'; then fail "files outside /usr"; else pass "every file under /usr"; fi

# Unpacked into a root of its own, the programs run from there.
R=$WORK/root
dpkg-deb -x "$deb" "$R"
check "copyright: machine-readable" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$(head -1 "$R/usr/share/doc/lyrovane/copyright")"
grep -q '^License: Expat$' "$R/usr/share/doc/lyrovane/copyright" || fail "copyright names no Expat (MIT) licence"
check "changelog: this version first" "lyrovane (1.0) unstable; urgency=medium" \
    "$(zcat "$R/usr/share/doc/lyrovane/changelog.gz" | head -1)"
check "the pkg-config file names /usr" "prefix=/usr" "$(head -1 "$R/usr/lib/pkgconfig/lyrovane-lvlibx.pc")"
found=$(ldd "$R/usr/bin/lyrovane-title" | awk '$1 == "liblvlibx.so.1" {print $3}')
check "title finds the package's own liblvlibx" "$R/usr/lib/liblvlibx.so.1.0" "$(readlink -f "$found")"
if man -l "$R/usr/share/man/man1/lyrovane.1.gz" 2>/dev/null | grep -q "background player"; then
    pass "man -l lyrovane.1.gz"
else
    fail "the man page does not read"
fi

mkdir "$WORK/run"
cd "$WORK/run"
export PATH=$R/usr/bin:$PATH
if lyrovane-render demo.syp -o demo.wav --seconds 2 2>"$WORK/render.err" && [ -s demo.wav ]; then
    pass "lyrovane-render plays demo.syp from the package's data"
else
    fail "render: $(cat "$WORK/render.err")"
fi
for prog in lyrovane-import lyrovane-score lyrovane-composer lyrovane-title; do
    if "$prog" --help >/dev/null 2>&1; then pass "$prog --help runs"; else fail "$prog --help"; fi
done
out=$(lyrovane demo /M 2>&1) || fail "lyrovane demo: $out"
if wait_until 5 copy_present; then pass "lyrovane demo plays from the package's data"; else fail "no copy: $out"; fi
check "the copy is the package's player" "$R/usr/libexec/lyrovane/lyrovane-resident" "$(readlink "/proc/$(owner_pid)/exe")"
check "lyrovane /Q" "Music Stopped" "$(lyrovane /Q | tail -1)"
if wait_until 5 copy_gone; then pass "the copy left"; else fail "the copy stayed"; fi
cd "$WORK"

# apt would find every dependency here (simulated, nothing installed).
if command -v apt-get >/dev/null; then
    if apt-get install -s -o Debug::NoLocking=1 "$deb" >"$WORK/apt.log" 2>&1; then
        pass "apt-get install -s accepts it"
    else
        fail "apt-get: $(tail -3 "$WORK/apt.log")"
    fi
fi

lintian --info "$deb" 2>/dev/null >"$WORK/lintian" || true
if grep -q 'hardening-' "$WORK/lintian"; then
    fail "lintian: $(grep -o 'hardening-[a-z-]*' "$WORK/lintian" | sort | uniq -c | tr '\n' ' ')"
else
    pass "lintian: built with the hardening flags (fortify, relro, bind-now)"
fi
if dpkg-deb --info "$deb" symbols | grep -q '^ lv_play@LVLIBX_1 '; then
    pass "a symbols file for liblvlibx"
else
    fail "no symbols file naming the lv_ calls"
fi
if grep -q 'no-symbols-control-file' "$WORK/lintian"; then fail "lintian: no-symbols-control-file"; fi
meta=$R/usr/share/metainfo/example.lyrovane.Lyrovane.metainfo.xml
if ! command -v appstreamcli >/dev/null; then
    fail "appstreamcli missing (make test installs appstream)"
elif [ -f "$meta" ] && appstreamcli validate --no-net "$meta" >"$WORK/appstream" 2>&1; then
    pass "appstreamcli validates the package's metainfo"
else
    fail "metainfo: $(cat "$WORK/appstream" 2>/dev/null)"
fi
if grep -q '^E:' "$WORK/lintian"; then fail "lintian errors: $(grep '^E:' "$WORK/lintian" | tr '\n' ' ')"; else pass "lintian: no error"; fi
sed -n 's/^W: [^ ]* \([a-z0-9-]*\).*/\1/p' "$WORK/lintian" | sort -u >"$WORK/warnings"
while read -r tag; do
    if grep -q "\`$tag\`" "$SRC/docs/INSTALLING.md"; then pass "lintian: $tag, as docs/INSTALLING.md says"; else fail "lintian warning $tag is not in docs/INSTALLING.md"; fi
done <"$WORK/warnings"
finish
