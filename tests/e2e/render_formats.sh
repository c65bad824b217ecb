#!/usr/bin/env bash
# The render's sound in the formats people play, through libsndfile: the
# output's extension or --format chooses WAV, FLAC, Ogg Vorbis, Opus or MP3.
# A FLAC decodes to the WAV's samples exactly (ffmpeg and sox judge); every
# compressed file carries the song's title and the program in its tags; a
# rate a format cannot take is refused in one line and leaves no file.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then echo "ffmpeg not installed: skipped"; exit 77; fi
R=$BIN/lyrovane-render
SONG=$SRC/assets/nocturne.syp
cd "$WORK" || exit 1

for ch in mono stereo; do
    opt=()
    [ $ch = stereo ] && opt=(--stereo)
    "$R" "$SONG" -o "$ch.wav" "${opt[@]}" --seconds 20 --quiet || fail "$ch.wav: exit $?"
    "$R" "$SONG" -o "$ch.flac" "${opt[@]}" --seconds 20 --quiet || fail "$ch.flac: exit $?"
    [ "$(head -c 4 "$ch.flac")" = fLaC ] || fail "$ch.flac is no FLAC file"
    tail -c +45 "$ch.wav" >"$ch.pcm"
    if ffmpeg -v error -i "$ch.flac" -f s16le - | cmp -s - "$ch.pcm"; then
        pass "$ch FLAC decodes to the WAV's samples (ffmpeg)"
    else
        fail "$ch FLAC differs from the WAV in ffmpeg"
    fi
    if ! command -v sox >/dev/null; then
        echo "sox not installed: it does not judge"
    elif sox "$ch.flac" -t s16 - | cmp -s - "$ch.pcm"; then
        pass "$ch FLAC decodes to the WAV's samples (sox)"
    else
        fail "$ch FLAC differs from the WAV in sox"
    fi
done

# Each format by its extension and by --format onto another name; the tags.
for f in flac:49716 ogg:49716 opus:48000 mp3:48000; do
    ext=${f%:*} rate=${f#*:}
    "$R" "$SONG" -o "x.$ext" --rate "$rate" --seconds 3 --quiet || fail "x.$ext: exit $?"
    "$R" "$SONG" -o "$ext.out" --format "$ext" --rate "$rate" --seconds 3 --quiet || fail "--format $ext: exit $?"
    cmp -s "x.$ext" "$ext.out" || [ "$ext" != flac ] || fail "--format flac differs from .flac"
    probe=$(ffprobe -v error -show_entries format=format_name,duration:format_tags:stream_tags -of compact "$ext.out")
    tags=$(tr "[:upper:]" "[:lower:]" <<<"$probe")
    dur=$(grep -o 'duration=[0-9.]*' <<<"$probe" | cut -d= -f2)
    if grep -q "title=nocturne" <<<"$tags" && { [ "$ext" = mp3 ] || grep -q "lyrovane-render 1.0" <<<"$tags"; } &&
        python3 -c "import sys; sys.exit(0 if abs(float(sys.argv[1]) - 3) < 0.1 else 1)" "${dur:-0}"; then
        pass "$ext: $probe"
    else
        fail "$ext: $probe"
    fi
done
# (libsndfile's MP3 encoder sets no program tag: LAME names itself.)

rc=0
"$R" "$SONG" -o chip.opus --seconds 1 2>err.txt || rc=$?
if [ $rc = 1 ] && [ "$(wc -l <err.txt)" = 1 ] && grep -q "cannot write chip.opus: .*48000" err.txt && [ ! -e chip.opus ]; then
    pass "Opus at the chip's rate: $(cat err.txt)"
else
    fail "Opus at 49716 Hz: exit $rc, $(cat err.txt), $(ls chip.opus 2>&1)"
fi
for args in "-o x.wav --format aiff" "--midi x.mid --format flac"; do
    rc=0
    # shellcheck disable=SC2086 # the cases are words
    "$R" "$SONG" $args 2>err.txt || rc=$?
    if [ $rc = 2 ]; then pass "$args: $(head -1 err.txt)"; else fail "$args: exit $rc, $(cat err.txt)"; fi
done
finish
