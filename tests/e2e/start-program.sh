#!/usr/bin/env bash
# Starts the real program in a sample Mac on a virtual display with OpenGL, waits for its window
# and saves what it shows.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${MACSIM_BUILD:-$checkout/build}"
work="$build/e2e/start-program"
shots="$build/screenshots"
source "$checkout/scripts/lib/display.sh"

sandbox=
trap end_session EXIT

mac="$build/macs/sim/e2e-start-program/mac"
mkdir -p "$work"
"$checkout/macsim/make-sample" "$mac" --build "$build" >/dev/null
"$checkout/macsim/install-program" "$mac" "$build/Clearnook"
start_xvfb

"$checkout/macsim/run" --mac "$mac" --out "$work" \
    -- /Applications/Clearnook.app/Contents/MacOS/Clearnook >"$work/program.log" 2>&1 &
sandbox=$!

if ! window=$(wait_for_window Clearnook 60); then
    echo "no window titled Clearnook appeared; the program said:" >&2
    cat "$work/program.log" >&2
    exit 1
fi
read -r width height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
if [[ "$width" != 1120 || "$height" != 760 ]]; then
    echo "the window is ${width}x${height}, not 1120x760" >&2
    exit 1
fi
# The window runs as the sample user in the sandbox, from its bundle.
if ! "$checkout/macsim/run" --mac "$mac" --join -- sh -c \
        'for p in /proc/[0-9]*; do readlink "$p/exe"; done' | grep -x /Applications/Clearnook.app/Contents/MacOS/Clearnook >/dev/null; then
    echo "the program does not run from /Applications/Clearnook.app inside the sandbox" >&2
    exit 1
fi
if ! screenshot_when_drawn "$window" "$shots/start-program.png" 60; then
    echo "the window stayed empty" >&2
    exit 1
fi
echo "screenshot: $shots/start-program.png"
