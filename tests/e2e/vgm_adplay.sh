#!/usr/bin/env bash
# The VGM export plays the same in another player: Debian's adplay renders our
# --vgm file of the demo song with the nuked core, and the result must agree
# with our own nuked render. Both at 44100 Hz, the VGM format's own rate, so
# adplay needs no rate conversion of the waits. adplay schedules in update
# steps (a few samples of jitter, a slightly different clock), so wavcmp
# follows the lag frame by frame and also compares magnitude spectra. The
# export moves a tick's writes by up to 1 ms and writes long waits as growing
# pieces, each of which adplay rounds to its own steps: the waveforms agree
# less than sample for sample, the timing (below) is what must hold.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v adplay >/dev/null || { echo "adplay not installed: skipped"; exit 77; }

"$BIN/lyrovane-render" "$SRC/assets/demo.syp" -o "$WORK/ours.wav" --rate 44100 --core nuked --vgm "$WORK/demo.vgm"
adplay -O disk -d "$WORK/adplay.wav" -e nuked -f 44100 --16bit --stereo -o "$WORK/demo.vgm" >/dev/null 2>&1
[ -s "$WORK/adplay.wav" ] || { fail "adplay made no output"; finish; }

if out=$("$BIN/wavcmp" "$WORK/ours.wav" "$WORK/adplay.wav" --max-lag 400 --min-snr 2.5 --min-spectral-snr 11); then
    pass "adplay agrees: $(tr '\n' ';' <<<"$out")"
else
    fail "adplay differs: $out"
fi

# Timing: adplay rounds every wait by itself. Its playback of our export of
# the demo song, with every core at 44100 Hz and at the chip's 49716 Hz,
# ends within 0.1 % of where our render's sound ends (before: 0.7 to 4.4 %
# early). Every export also passes our own VGM reader. The cores run side
# by side to keep the test short.
CHECK=$SRC/tests/e2e/lib/vgm_check.py
one_core() {
    local core=$1 rate opt
    for rate in 44100 49716; do
        "$BIN/lyrovane-render" "$SRC/assets/demo.syp" -o "$WORK/$core-$rate.wav" --rate $rate --core "$core" \
            --vgm "$WORK/$core-$rate.vgm"
        opt=--mono
        [ "$core" = nuked ] && opt=--stereo # adplay's nuked renders only stereo
        adplay -O disk -d "$WORK/ad-$core-$rate.wav" -e "$core" -f $rate --16bit $opt -o "$WORK/$core-$rate.vgm" \
            >/dev/null 2>&1
        echo "$core $rate read: $(python3 "$CHECK" read "$WORK/$core-$rate.vgm" | cut -c1-90)"
        echo "$core $rate timing: $(python3 "$CHECK" timing "$WORK/$core-$rate.wav" "$WORK/ad-$core-$rate.wav")"
    done >"$WORK/$core.out" 2>&1
}
for core in nuked woody satoh ken; do one_core $core & done
wait
for core in nuked woody satoh ken; do
    while read -r line; do
        case $line in
        *"bad VGM"* | *"rates differ"*) fail "$line" ;;
        *timing:*)
            if python3 - "$line" <<'PY'
import re, sys
m = re.search(r"end of sound ([-+0-9.]+) %", sys.argv[1])
sys.exit(0 if m and abs(float(m.group(1))) <= 0.1 else 1)
PY
            then
                pass "$line"
            else
                fail "$line"
            fi
            ;;
        *) pass "$line" ;;
        esac
    done <"$WORK/$core.out"
done

# A repeating render loops from the song's first tick; the tag names the song.
"$BIN/lyrovane-render" "$SRC/assets/demo.syp" -o "$WORK/loop.wav" --repeat --seconds 5 --vgm "$WORK/loop.vgm"
info=$(python3 "$CHECK" read "$WORK/loop.vgm") || fail "loop: $info"
loop_at=$(grep -o 'loop_at=[0-9]*' <<<"$info" | cut -d= -f2)
if [ -n "$loop_at" ] && [ "$loop_at" -ge 2422 ] && [ "$loop_at" -le 2466 ] && grep -q "'title': 'demo'" <<<"$info" && grep -q "'creator': 'lyrovane-render 1.0'" <<<"$info"; then
    pass "loop point within 1 ms of tick 1 ($loop_at), GD3 tag"
else
    fail "loop or tag: $info"
fi
finish
