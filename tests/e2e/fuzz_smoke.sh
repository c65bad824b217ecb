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
make -s -f "$SRC/fuzz/fuzz.mk" SRC="$SRC" OUT="$OUT" -j "${FUZZ_SMOKE_JOBS:-2}" >/dev/null ||
    { echo "FAIL: fuzz targets do not build" >&2; exit 1; }

for t in seq_fuzz song_file_fuzz segment_fuzz editor_fuzz key_fuzz config_fuzz gfx_fuzz midi_fuzz musicxml_fuzz bank_fuzz; do
    corpus=$WORK/$t
    mkdir -p "$corpus"
    cp "$SRC/fuzz/corpus/$t/"* "$corpus/"
    dirs=("$corpus")
    [ -d "$SRC/fuzz/regressions/$t" ] && dirs+=("$SRC/fuzz/regressions/$t")
    if "$OUT/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$WORK/$t-" "${dirs[@]}" > "$WORK/$t.log" 2>&1; then
        pass "$t: $(grep -o 'number_of_executed_units: [0-9]*' "$WORK/$t.log" | grep -o '[0-9]*') runs"
    else
        tail -40 "$WORK/$t.log" >&2
        fail "$t"
    fi
done
finish
