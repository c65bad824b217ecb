#!/usr/bin/env bash
# liblvlibx.so exports exactly the lv_ calls its header declares: no C++
# runtime symbol leaks out, and no declared call is missing.
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/common.sh"
lib=$BIN/../lib/liblvlibx.so
[ -f "$lib" ] || { fail "$lib not built"; finish; }

declared=$(sed -n 's/^LVLIBX_API .*[ *]\(lv_[a-z_]*\)(.*/\1/p' "$SRC/lvlibx/lvlibx.h" | sort)
# Defined dynamic symbols, without the version node itself (type A).
exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" {sub(/@.*/, "", $3); print $3}' | sort)
if [ -n "$declared" ]; then pass "the header declares $(echo "$declared" | wc -l) calls"; else fail "no call in lvlibx.h"; fi
if [ "$exported" = "$declared" ]; then
    pass "exported: the declared lv_ calls only"
else
    fail "exported symbols differ from the header's calls: $(diff <(echo "$declared") <(echo "$exported") | grep '^[<>]' | head -20 | tr '\n' ' ')"
fi
if nm -D --defined-only "$lib" | grep -q ' lv_play@@LVLIBX_1$'; then pass "the calls carry the version LVLIBX_1"; else fail "lv_play has no version"; fi
soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
if [ "$soname" = liblvlibx.so.1 ]; then pass "SONAME liblvlibx.so.1"; else fail "SONAME is [$soname]"; fi
finish
