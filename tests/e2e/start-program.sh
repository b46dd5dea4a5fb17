#!/usr/bin/env bash
# Starts the real program in a sample Mac on a virtual display with OpenGL, as on its first start,
# waits for its window and saves what it shows (build/screenshots/start-program/).
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

with_intro=1
e2e_begin start-program

read -r width height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
[[ "$width" == 1120 && "$height" == 760 ]] || fail "the window is ${width}x${height}, not 1120x760"
# The window runs as the sample user in the sandbox, from its bundle.
in_mac "$mac" sh -c 'for p in /proc/[0-9]*; do readlink "$p/exe"; done' | grep -x "$program" >/dev/null \
    || fail "the program does not run from /Applications/Clearnook.app inside the sandbox"
echo "screenshot: $shots/00-start.png"
