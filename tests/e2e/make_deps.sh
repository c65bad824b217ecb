#!/usr/bin/env bash
# The Makefile's package step: make play asks for the build packages only;
# a package another apt run left with triggers pending or half configured
# counts as installed; apt waits for another apt's lock; uninstall looks at
# no package. dpkg-query, apt-get and id are stand-ins on PATH that answer
# from a table and log what they were asked.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"

mkdir "$WORK/fake"
cat >"$WORK/fake/dpkg-query" <<'SH'
#!/bin/sh
pkg=$(eval echo "\${$#}")
echo "dpkg-query $pkg" >>"$FAKE_LOG"
state=$(awk -v p="$pkg" '$1 == p {print $2; exit}' "$FAKE_STATES")
case $state in
    "") printf 'install ok installed\n' ;;
    absent) exit 1 ;;
    *) printf 'install ok %s\n' "$state" ;;
esac
SH
cat >"$WORK/fake/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
SH
printf '#!/bin/sh\necho 0\n' >"$WORK/fake/id"
chmod +x "$WORK/fake/"*
export FAKE_LOG=$WORK/log FAKE_STATES=$WORK/states

mk() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$WORK/fake:$PATH" make -s --no-print-directory -C "$SRC" "$@"; }

# make -n play: the packages it would look at are the build packages.
plan=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n --no-print-directory -C "$SRC" BUILD="$WORK/nobuild" play)
for p in googletest lilypond musescore3 clang-14 lintian xvfb; do
    if grep -qw -- "$p" <<<"$plan"; then fail "make play would install the test package $p"; fi
done
if grep -qw libsdl2-dev <<<"$plan"; then pass "make play names the build packages, no test package"; else fail "plan: $plan"; fi

: >"$WORK/states"
printf 'libsdl2-dev triggers-pending\ncmake half-configured\nmake triggers-awaited\n' >"$WORK/states"
: >"$WORK/log"
if mk deps >"$WORK/out" 2>&1; then pass "deps with pending triggers succeeds"; else fail "deps: $(cat "$WORK/out")"; fi
if grep -q '^apt-get' "$WORK/log"; then fail "apt-get ran for packages that are there: $(grep apt-get "$WORK/log")"; else pass "pending triggers and half-configured count as installed"; fi

printf 'pkg-config absent\ng++ config-files\n' >"$WORK/states"
: >"$WORK/log"
mk deps >"$WORK/out" 2>&1 || fail "deps with a missing package: $(cat "$WORK/out")"
install_line=$(grep '^apt-get.* install ' "$WORK/log" || true)
if grep -qw pkg-config <<<"$install_line" && grep -qw g++ <<<"$install_line" && ! grep -qw cmake <<<"$install_line"; then
    pass "the missing packages, and only they, are installed"
else
    fail "apt-get install: [$install_line]"
fi
if grep -q 'Lock::Timeout' <<<"$install_line" && grep -q '^apt-get.*Lock::Timeout.* update' "$WORK/log"; then
    pass "apt-get waits for another apt's lock"
else
    fail "no lock wait: $(cat "$WORK/log")"
fi

# uninstall builds nothing, so it asks for no package.
: >"$WORK/log"
mk uninstall BUILD="$WORK/nobuild" PREFIX="$WORK/prefix" >"$WORK/out" 2>&1 && fail "uninstall without a build succeeded"
if [ ! -s "$WORK/log" ]; then pass "uninstall looks at no package"; else fail "uninstall ran: $(head -3 "$WORK/log")"; fi
if grep -q 'holds no build' "$WORK/out"; then pass "uninstall without a build says why"; else fail "uninstall: $(cat "$WORK/out")"; fi
finish
