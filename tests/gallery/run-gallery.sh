#!/usr/bin/env bash
# Runs the component gallery on a virtual display with OpenGL, so that shadows and masks draw.
set -euo pipefail
gallery=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/display.sh
source "$here/../../scripts/lib/display.sh"
start_xvfb
trap stop_display EXIT
QT_QPA_PLATFORM=xcb "$gallery" "$out"
