#!/usr/bin/env bash
# The suite's icon in the hicolor sizes, from art-shots' icon.png (the
# dialogs' figure): cut out, black made transparent, centred on a 256x256
# square (the figure's own size at 3x), scaled down for the smaller sizes.
#   tools/make_icons.sh ICON.png OUTDIR      (OUTDIR/NxN/apps/lyrovane.png)
set -euo pipefail
[ $# = 2 ] || { echo "usage: $0 ICON.png OUTDIR" >&2; exit 2; }
src=$1 out=$2
SIZES="16 22 24 32 48 64 128 256"
for n in $SIZES; do
    mkdir -p "$out/${n}x${n}/apps"
    convert "$src" -trim +repage -transparent black -background none -gravity center -extent 256x256 \
        -filter Lanczos -resize "${n}x${n}" -strip -define png:exclude-chunks=date,time \
        "PNG32:$out/${n}x${n}/apps/lyrovane.png"
done
