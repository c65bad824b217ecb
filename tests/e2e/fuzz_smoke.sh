#!/usr/bin/env bash
# Every fuzz target built with clang (ASan, UBSan, libFuzzer) into the build
# tree and run for a few seconds on its seeds and kept crash inputs, so that a
# change that breaks a decoder or a target shows in make test. Skipped when
# clang or libFuzzer is missing.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"

CXX=$(command -v clang++-14 || command -v clang++ || true)
[ -n "$CXX" ] || { echo "skip: no clang++"; exit 77; }
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$WORK/probe.cpp"
"$CXX" -fsanitize=fuzzer,address,undefined "$WORK/probe.cpp" -o "$WORK/probe" 2>/dev/null ||
    { echo "skip: no libFuzzer runtime (libclang-rt-14-dev)"; exit 77; }

OUT=$(cd "$BIN/.." && pwd)/fuzz
SECONDS_EACH=${FUZZ_SMOKE_SECONDS:-3}
# Configured once (the build step configures again when a list changed),
# with Ninja where there is one: its check of a built tree takes a few
# milliseconds, the Makefile generator's most of a second.
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
{ { [ -f "$OUT/CMakeCache.txt" ] ||
    cmake "${gen[@]}" -S "$SRC/fuzz" -B "$OUT" -DCMAKE_CXX_COMPILER="$CXX" >"$WORK/configure.log" 2>&1; } &&
    cmake --build "$OUT" -j "${FUZZ_SMOKE_JOBS:-$(nproc)}" >"$WORK/build.log" 2>&1; } ||
    { tail -40 "$WORK/configure.log" "$WORK/build.log" >&2; echo "FAIL: fuzz targets do not build" >&2; exit 1; }

# Every target the fuzz build names, side by side (each is one process of
# its own), then each judged from its log.
read -r -a targets <"$OUT/targets.txt"
[ "${#targets[@]}" -gt 0 ] || { echo "FAIL: the fuzz build names no target" >&2; exit 1; }
pids=()
for t in "${targets[@]}"; do
    corpus=$WORK/$t
    mkdir -p "$corpus"
    cp "$SRC/fuzz/corpus/$t/"* "$corpus/"
    dirs=("$corpus")
    [ -d "$SRC/fuzz/regressions/$t" ] && dirs+=("$SRC/fuzz/regressions/$t")
    "$OUT/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$WORK/$t-" "${dirs[@]}" >"$WORK/$t.log" 2>&1 &
    pids+=($!)
done
for k in "${!targets[@]}"; do
    t=${targets[$k]}
    if wait "${pids[$k]}"; then
        pass "$t: $(grep -o 'number_of_executed_units: [0-9]*' "$WORK/$t.log" | grep -o '[0-9]*') runs"
    else
        tail -40 "$WORK/$t.log" >&2
        fail "$t"
    fi
done
finish
