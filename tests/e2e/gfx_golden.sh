#!/usr/bin/env bash
# gfx-demo's 45th frame, drawn without a window, pixel for pixel against the
# reviewed picture in tests/golden (every routine of the graphics library
# is on it). A changed picture is looked at, never regenerated blindly:
#   build/bin/gfx-demo --frames 45 --screenshot tests/golden/gfx-demo-45.png
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v compare >/dev/null || { echo "compare (imagemagick) not installed: skipped"; exit 77; }

"$BIN/gfx-demo" --frames 45 --screenshot "$WORK/frame.png" </dev/null >/dev/null 2>"$WORK/err.txt" \
    || { fail "gfx-demo: $(cat "$WORK/err.txt")"; finish; }
diff=$(compare -metric AE "$WORK/frame.png" "$SRC/tests/golden/gfx-demo-45.png" null: 2>&1 || true)
if [ "$diff" = 0 ]; then
    pass "frame 45 matches the golden picture"
else
    fail "$diff pixels differ from tests/golden/gfx-demo-45.png"
fi
finish
