#!/usr/bin/env bash
# Screenshots of the window for docs/: Russian and English, light and dark
# palette, and Russian at a scale factor of 2, each taken from a real X
# server with a window manager; and the same of the wait panel over the
# window while a large list is opened (wait-*.png). Usage: app/desktop_screenshots.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "${2:-docs}")
here=$(dirname "$(realpath "$0")")
session="$here/../tests/x_session.sh"
export QUARVIN_SCREENSHOTS=$out QUARVIN_SAMPLE=$build/sample/sample.kv
for lang in rus eng; do
    QUARVIN_LANG=$lang bash "$session" "$build/tests/tst_desktop" screenshots
done
QUARVIN_LANG=rus QT_SCALE_FACTOR=2 QUARVIN_SCREENSHOT_SUFFIX=-scale2 XVFB_SCREEN=2400x1400x24 \
    bash "$session" "$build/tests/tst_desktop" screenshots
ls -l "$out"/screenshot-*.png "$out"/wait-*.png
