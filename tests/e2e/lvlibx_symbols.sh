#!/usr/bin/env bash
# liblvlibx.so exports exactly the lv_ calls its header declares: no C++
# runtime symbol leaks out, and no declared call is missing.
. "$(dirname "$0")/lib/common.sh"
lib=$BIN/../lib/liblvlibx.so
[ -f "$lib" ] || { fail "$lib not built"; finish; }

declared=$(sed -n 's/^LVLIBX_API .*[ *]\(lv_[a-z_]*\)(.*/\1/p' "$SRC/control/lvlibx.h" | sort)
# Defined dynamic symbols, without the version node itself (type A).
exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" {sub(/@.*/, "", $3); print $3}' | sort)
[ -n "$declared" ] && pass "the header declares $(echo "$declared" | wc -l) calls" || fail "no call found in lvlibx.h"
[ "$exported" = "$declared" ] && pass "exported: the declared lv_ calls only" ||
    fail "exported symbols differ from the header's calls: $(diff <(echo "$declared") <(echo "$exported") | grep '^[<>]' | head -20 | tr '\n' ' ')"
nm -D --defined-only "$lib" | grep -q ' lv_play@@LVLIBX_1$' && pass "the calls carry the version LVLIBX_1" ||
    fail "lv_play has no version"
soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = liblvlibx.so.1 ] && pass "SONAME liblvlibx.so.1" || fail "SONAME is [$soname]"
finish
