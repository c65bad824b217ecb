#!/usr/bin/env bash
# The VGM export plays the same in another player: Debian's adplay renders our
# --vgm file of the demo song with the nuked core, and the result must agree
# with our own nuked render. Both at 44100 Hz, the VGM format's own rate, so
# adplay needs no rate conversion of the waits. adplay schedules in update
# steps (a few samples of jitter, a slightly different clock), so wavcmp
# follows the lag frame by frame and also compares magnitude spectra.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v adplay >/dev/null || { echo "adplay not installed: skipped"; exit 77; }

"$BIN/lyrovane-render" "$SRC/assets/demo.syp" -o "$WORK/ours.wav" --rate 44100 --core nuked --vgm "$WORK/demo.vgm"
adplay -O disk -d "$WORK/adplay.wav" -e nuked -f 44100 --16bit --stereo -o "$WORK/demo.vgm" >/dev/null 2>&1
[ -s "$WORK/adplay.wav" ] || { fail "adplay made no output"; finish; }

if out=$("$BIN/wavcmp" "$WORK/ours.wav" "$WORK/adplay.wav" --max-lag 400 --min-snr 8 --min-spectral-snr 15); then
    pass "adplay agrees: $(tr '\n' ';' <<<"$out")"
else
    fail "adplay differs: $out"
fi
finish
