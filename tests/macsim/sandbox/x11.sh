#!/usr/bin/env bash
# With DISPLAY set, the display's Unix socket (alone, in a folder of the sandbox) and a copy of the
# display's cookie reach the sandbox; the host's abstract X socket does not (the sandbox's
# promise: the sandbox's network is its own loopback).
source "$(dirname "$0")/fixture.sh"
require_root
for tool in Xvfb xauth xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
make_tree "$TREE"

# A display of our own, with a cookie that clients must present.
auth="$WORK/Xauthority"
: >"$auth"
Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -screen 0 640x480x24 3>"$WORK/display" >/dev/null 2>&1 &
xvfb=$!
# Ended with TERM, Xvfb removes its lock file and socket from the host's /tmp.
trap 'kill -TERM "$xvfb"; wait "$xvfb"; cleanup' EXIT
wait_until test -s "$WORK/display" || { fail "Xvfb did not start"; # DISPLAY=unix:N names the same socket; a display over TCP is not reachable from the sandbox.
expect "unix:N" "640 480" "$(DISPLAY="unix$DISPLAY" sandbox xdotool getdisplaygeometry 2>&1)"
finish; }
export DISPLAY=":$(cat "$WORK/display")" XAUTHORITY="$auth"
xauth -f "$auth" add "$DISPLAY" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
wait_until xdotool getdisplaygeometry || fail "the display does not answer on the host"

# Triples: name, command run inside, expected output.
cases=(
    "DISPLAY passed through" 'echo $DISPLAY' "$DISPLAY"
    "XAUTHORITY in the runtime folder" 'echo $XAUTHORITY' /private/tmp/macsim-501/runtime/Xauthority
    "cookie readable by anna only" 'stat -c "%U %a" $XAUTHORITY' "anna 600"
    "socket folder inside the tree's /tmp" "test -S /private/tmp/.X11-unix/X${DISPLAY#:} && echo socket" socket
    "only the display's socket" "ls -A /private/tmp/.X11-unix" "X${DISPLAY#:}"
    "not the host's abstract socket" "python3 /opt/clearnook/tests/macsim/sandbox/probe.py connect-abstract /tmp/.X11-unix/X${DISPLAY#:}" ECONNREFUSED
    "a client connects" 'xdotool getdisplaygeometry' "640 480"
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    expect "${cases[i]}" "${cases[i + 2]}" "$(sandbox sh -c "${cases[i + 1]}" 2>&1)"
done
# Without the copied cookie the display refuses the client: the copy is what lets it in.
sandbox --env XAUTHORITY=/nonexistent xdotool getdisplaygeometry >/dev/null 2>&1
expect "no cookie, no connection" 1 "$?"
# DISPLAY=unix:N names the same socket; a display over TCP is not reachable from the sandbox.
expect "unix:N" "640 480" "$(DISPLAY="unix$DISPLAY" sandbox xdotool getdisplaygeometry 2>&1)"
finish
