#!/usr/bin/env bash
# With DISPLAY set, the display's Unix socket (alone, in a folder of the sandbox) and a cookie reach
# the sandbox: a copy of the display's own for a display named trusted, else one the SECURITY
# extension makes for an untrusted client, which reaches no other window of the display. The
# host's abstract X socket is never reachable (the sandbox's network is its own loopback).
#
# The test's X servers stand apart from every other on the machine: in a mount namespace whose
# /tmp/.X11-unix is its own and a network namespace whose abstract sockets are its own, no server
# started or ended beside it can take its number or remove its socket (a server that cannot have
# a number still removes that number's socket file as it gives up).
if [[ -z ${X11_TEST_APART-} && $(id -u) == 0 ]]; then
    [[ -d /tmp/.X11-unix ]] || install -d -m 1777 /tmp/.X11-unix
    exec env X11_TEST_APART=1 unshare --mount --net --propagation private -- bash -c \
        'mount -t tmpfs -o mode=1777,size=1m x11 /tmp/.X11-unix && exec bash "$0" "$@"' "$0" "$@"
fi
source "$(dirname "$0")/fixture.sh"
require_root
for tool in Xvfb xauth xdotool xev xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
make_tree "$TREE"

# Displays of our own, each held from start to end: -noreset keeps a server from resetting
# whenever its last client leaves, which drops the cookies its SECURITY extension made and a
# client connecting meanwhile. A server reads its cookies when it starts, whatever display they
# are filed under: each is filed under a number no server here takes, and under the display's own
# alone once that is known, so it is never offered to another.
placeholder=:65000
new_cookie() { xauth -f "$1" add "$placeholder" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" 2>/dev/null; }
own_cookie() {
    local cookie
    cookie=$(xauth -f "$1" list "$placeholder" | awk '{ print $3 }')
    xauth -f "$1" remove "$placeholder"
    xauth -f "$1" add "$2" . "$cookie"
}
# One whose clients must present the cookie.
auth="$WORK/Xauthority"
new_cookie "$auth"
Xvfb -displayfd 3 -noreset -auth "$auth" -nolisten tcp -screen 0 640x480x24 3>"$WORK/display" >/dev/null 2>&1 &
xvfb=$!
# Two more: one without the SECURITY extension, one that lets in any local client (no cookies).
new_cookie "$WORK/plain-auth"
Xvfb -displayfd 3 -noreset -auth "$WORK/plain-auth" -extension SECURITY -nolisten tcp -screen 0 320x240x24 \
    3>"$WORK/plain" >/dev/null 2>&1 &
plain=$!
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 320x240x24 3>"$WORK/open" >/dev/null 2>&1 &
open=$!
victim=
trap 'kill -TERM $victim "$xvfb" "$plain" "$open"; wait $victim "$xvfb" "$plain" "$open"; cleanup' EXIT
if ! wait_until test -s "$WORK/display" || ! wait_until test -s "$WORK/plain" || ! wait_until test -s "$WORK/open"; then
    fail "Xvfb did not start"
    finish
fi
export DISPLAY=":$(cat "$WORK/display")" XAUTHORITY="$auth"
own_cookie "$auth" "$DISPLAY"
own_cookie "$WORK/plain-auth" ":$(cat "$WORK/plain")"
wait_until xdotool getdisplaygeometry || fail "the display does not answer on the host"

# A window of the host's desktop that logs the keys it gets.
xev -name victim -geometry 200x100 >"$WORK/victim.log" 2>&1 &
victim=$!
wait_until xdotool search --name '^victim$' || fail "no victim window"
window=$(xdotool search --name '^victim$' | head -1)
xdotool windowfocus --sync "$window"
# got KEY: waits until the victim window has been sent KEY (a keysym name), then succeeds.
got() { wait_until grep -q "(keysym 0x[0-9a-f]*, $1)" "$WORK/victim.log"; }

# The roads' case: the display is named trusted, a display of the caller's own.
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
    expect "trusted: ${cases[i]}" "${cases[i + 2]}" "$(MACSIM_TRUSTED_DISPLAY=$DISPLAY sandbox sh -c "${cases[i + 1]}" 2>&1)"
done
# Without the copied cookie the display refuses the client: the copy is what lets it in.
MACSIM_TRUSTED_DISPLAY=$DISPLAY sandbox --env XAUTHORITY=/nonexistent xdotool getdisplaygeometry >/dev/null 2>&1
expect "no cookie, no connection" 1 "$?"
# DISPLAY=unix:N names the same socket; a display over TCP is not reachable from the sandbox.
unix="unix$DISPLAY"
expect "unix:N" "640 480" "$(DISPLAY=$unix MACSIM_TRUSTED_DISPLAY=$unix sandbox xdotool getdisplaygeometry 2>&1)"
# A trusted client does reach the host's window: what the untrusted case below refuses is real.
MACSIM_TRUSTED_DISPLAY=$DISPLAY sandbox xdotool key a >/dev/null 2>&1
got a
expect "trusted: its XTEST types into the focused host window" 0 "$?"

# Any other display: the program inside is an untrusted client, with a cookie of its own.
expect "untrusted: a cookie of its own" "anna 600" "$(sandbox sh -c 'stat -c "%U %a" $XAUTHORITY' 2>&1)"
expect "untrusted: the display answers" "640 480" "$(sandbox sh -c "xdpyinfo | sed -n 's/ *dimensions: *\([0-9]*\)x\([0-9]*\) .*/\1 \2/p'" 2>&1)"
expect "untrusted: no XTEST" "" "$(sandbox sh -c 'xdpyinfo -queryExtensions | grep -o XTEST' 2>&1)"
sandbox sh -c "xdotool key b; xdotool key --window $window c; xdotool type d; xdotool search --name victim windowfocus key e" >/dev/null 2>&1
# A key the host sends afterwards marks the end: what the sandbox sent would have arrived first.
xdotool key z
got z
expect "untrusted: the host window got its own key" 0 "$?"
expect "untrusted: nothing typed into the host window" "" \
    "$(grep -o '(keysym 0x[0-9a-f]*, [b-e])' "$WORK/victim.log")"

# A display that cannot keep an untrusted client apart is not passed in at all: one without the
# SECURITY extension, and one that lets a client in without a cookie (a program inside could just
# drop the cookie it was given).
plain_display=":$(cat "$WORK/plain")"
DISPLAY=$plain_display XAUTHORITY=/nonexistent xdpyinfo >/dev/null 2>&1
expect "the plain display: no cookie, no connection" 1 "$?"
expect "the plain display: its cookie lets in" 0 \
    "$(DISPLAY=$plain_display XAUTHORITY=$WORK/plain-auth xdpyinfo >/dev/null 2>&1; echo $?)"
for refused in "plain:takes no untrusted client" "open:lets any local client in without a cookie"; do
    name=${refused%%:*}
    out=$(DISPLAY=":$(cat "$WORK/$name")" XAUTHORITY=$WORK/plain-auth sandbox sh -c \
        'echo "${DISPLAY:-none} $(ls -A /private/tmp/.X11-unix 2>/dev/null)"' 2>"$WORK/$name.err")
    expect "$name display: none inside" "none " "$out"
    expect_match "$name display: the launcher says so" "*${refused#*:}*" "$(cat "$WORK/$name.err")"
done
finish
