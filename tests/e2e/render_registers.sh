#!/usr/bin/env bash
# The register files beside the WAV: --vgm, --dro (DOSBox Raw OPL 2.0) and
# --imf (type 1, 560 Hz, or 700 Hz with --imf-rate 700). Their bytes do not
# depend on --rate; each holds the VGM's writes in its order, each within a
# millisecond or an IMF tick of the VGM's time; adplay plays the DRO within
# 0.1 % and the IMF within 1 % of where our render's sound ends. A repeating
# render's files end on a pass boundary with every voice released.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
REGS=$SRC/tests/e2e/lib/regs_check.py
CHECK=$SRC/tests/e2e/lib/vgm_check.py
cd "$WORK" || exit 1

for song in demo nocturne; do
    for rate in 44100 49716; do
        "$R" "$SRC/assets/$song.syp" -o "$song-$rate.wav" --rate $rate --quiet --vgm "$song-$rate.vgm" \
            --dro "$song-$rate.dro" --imf "$song-$rate.imf" ||
            fail "$song at $rate Hz: exit $?"
        "$R" "$SRC/assets/$song.syp" -o "$song-$rate-700.wav" --rate $rate --quiet --imf "$song-$rate.wlf" \
            --imf-rate 700 || fail "$song at $rate Hz, --imf-rate 700: exit $?"
    done
    for ext in vgm dro imf wlf; do
        if cmp -s "$song-44100.$ext" "$song-49716.$ext"; then
            pass "$song: the .$ext file is the same at 44100 and 49716 Hz"
        else
            fail "$song: the .$ext file differs between 44100 and 49716 Hz"
        fi
    done
    # The writes of one tick go out together at the middle of their burst,
    # which the voice choice's instrument reloads make up to about 10 ms
    # long; DRO rounds to 1 ms more, IMF to its tick of 1.4 or 1.8 ms.
    for f in dro:6.5 imf:7.5 wlf:7.5; do
        ext=${f%:*}
        if out=$(python3 "$REGS" same "$song-44100.vgm" "$song-44100.$ext" "${f#*:}"); then
            pass "$song .$ext: $out"
        else
            fail "$song .$ext against the VGM: $out"
        fi
    done
    info=$(python3 "$REGS" read "$song-44100.dro")
    if grep -q "'title': '$song'" <<<"$info" && grep -q "'desc': 'lyrovane-render 1.0'" <<<"$info"; then
        pass "$song .dro tag: $info"
    else
        fail "$song .dro tag: $info"
    fi
    info=$(python3 "$REGS" read "$song-44100.imf")
    if grep -q "'title': '$song'" <<<"$info" && grep -q "'program': 'lyrovane'" <<<"$info"; then
        pass "$song .imf tag: $info"
    else
        fail "$song .imf tag: $info"
    fi
done

# A repeating render's VGM loops: it ends on a pass boundary, as many whole
# passes as --seconds holds, with no voice keyed, its bytes the same at both
# rates; the DRO and IMF end there too.
for song in demo nocturne; do
    for rate in 44100 49716; do
        "$R" "$SRC/assets/$song.syp" -o "loop-$rate.wav" --rate $rate --repeat --seconds 130 --quiet \
            --vgm "loop-$song-$rate.vgm" --dro "loop-$song-$rate.dro" || fail "$song --repeat at $rate Hz: exit $?"
    done
    if cmp -s "loop-$song-44100.vgm" "loop-$song-49716.vgm" && cmp -s "loop-$song-44100.dro" "loop-$song-49716.dro"; then
        pass "$song: the looping VGM and DRO are the same at 44100 and 49716 Hz"
    else
        fail "$song: the looping files differ between 44100 and 49716 Hz"
    fi
    "$R" "$SRC/assets/$song.syp" -o once.wav --trace "$song.trace" --quiet || fail "$song --trace: exit $?"
    end_tick=$(tail -n 1 "$song.trace" | cut -d' ' -f1)
    if out=$(python3 "$REGS" passes "loop-$song-44100.vgm" "$end_tick"); then
        pass "$song looping VGM: $out"
    else
        fail "$song looping VGM: $out"
    fi
    vgm_len=$(python3 "$REGS" read "loop-$song-44100.vgm" | grep -o 'length=[0-9.]*')
    dro_len=$(python3 "$REGS" read "loop-$song-44100.dro" | grep -o 'length=[0-9.]*')
    if python3 -c "import sys; sys.exit(0 if abs(float(sys.argv[1]) - float(sys.argv[2])) < 0.002 else 1)" \
        "${vgm_len#*=}" "${dro_len#*=}"; then
        pass "$song looping DRO ends with the VGM ($dro_len)"
    else
        fail "$song looping DRO: $dro_len, the VGM $vgm_len"
    fi
done

# adplay's playback: its DRO and IMF players time every wait by itself.
if command -v adplay >/dev/null; then
    for f in demo.dro:0.1 demo.imf:1 demo.wlf:1 nocturne.dro:0.1 nocturne.imf:1; do
        name=${f%:*} limit=${f#*:} song=${f%%.*} ext=${name#*.}
        cp "$song-44100.$ext" "$name"
        adplay -O disk -d "ad-$name.wav" -e nuked -f 44100 --16bit --stereo -o "$name" >/dev/null 2>&1
        [ -s "ad-$name.wav" ] || { fail "adplay made nothing of $name"; continue; }
        line=$(python3 "$CHECK" timing "$song-44100.wav" "ad-$name.wav") || true
        if python3 - "$line" "$limit" <<'PY'; then
import re, sys
m = re.search(r"end of sound ([-+0-9.]+) %", sys.argv[1])
sys.exit(0 if m and abs(float(m.group(1))) <= float(sys.argv[2]) else 1)
PY
            pass "adplay $name: $line"
        else
            fail "adplay $name (at most $limit %): $line"
        fi
    done
else
    echo "adplay not installed: its timing is not checked"
fi

# Usage: the files come from the render; the IMF's two rates.
for args in "--dro x.dro" "--imf x.imf --midi x.mid" "-o x.wav --imf x.imf --imf-rate 600"; do
    rc=0
    # shellcheck disable=SC2086 # the cases are words
    "$R" "$SRC/assets/demo.syp" $args >/dev/null 2>err.txt || rc=$?
    if [ $rc = 2 ] && [ "$(wc -l <err.txt)" = 2 ]; then
        pass "usage error for $args: $(head -1 err.txt)"
    else
        fail "$args: exit $rc, $(cat err.txt)"
    fi
done
finish
