#!/usr/bin/env bash
# An imported capture sounds as the capture does in another player: adplay
# plays a song's VGM export; our render of what lyrovane-import made of that
# VGM, with the bank it wrote, must agree with it in its spectrum (its notes
# and instruments) and end its sound at the same moment.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v adplay >/dev/null || { echo "adplay not installed: skipped"; exit 77; }
CHECK=$SRC/tests/e2e/lib/vgm_check.py

for s in demo boogie; do
    "$BIN/lyrovane-render" "$SRC/assets/$s.syp" -o "$WORK/$s.wav" --rate 44100 --core nuked --vgm "$WORK/$s.vgm" 2>/dev/null
    adplay -O disk -d "$WORK/$s-adplay.wav" -e nuked -f 44100 --16bit --stereo -o "$WORK/$s.vgm" >/dev/null 2>&1
    [ -s "$WORK/$s-adplay.wav" ] || { fail "$s: adplay made no output"; continue; }
    mkdir "$WORK/$s"
    "$BIN/lyrovane-import" "$WORK/$s.vgm" -o "$WORK/$s/song.syp" 2>/dev/null
    "$BIN/lyrovane-render" "$WORK/$s/song.syp" --bank "$WORK/$s/lyrovane.bank" -o "$WORK/$s/song.wav" \
        --rate 44100 --core nuked 2>/dev/null
    # The imported song's notes are given their voices anew (the driver
    # picks a voice whose release is over), so a note may sound on another
    # voice, in another phase, than in the capture: the waveform cannot
    # agree sample for sample, the spectrum (notes and instruments) must.
    if out=$("$BIN/wavcmp" "$WORK/$s/song.wav" "$WORK/$s-adplay.wav" --max-lag 400 --min-snr -100 --min-spectral-snr 10); then
        pass "$s: adplay's playback of the capture agrees: $(tr '\n' ';' <<<"$out")"
    else
        fail "$s: adplay's playback of the capture differs: $out"
    fi
    if out=$(python3 "$CHECK" timing "$WORK/$s/song.wav" "$WORK/$s-adplay.wav"); then
        pass "$s: $out"
    else
        fail "$s: $out"
    fi
done
finish
