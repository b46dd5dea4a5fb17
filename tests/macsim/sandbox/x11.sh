#!/usr/bin/env bash
# A display of the caller's own, named in MACSIM_TRUSTED_DISPLAY, reaches the sandbox through its
# Unix socket (alone, in a folder of the sandbox) and a copy of its cookie; any other display, such
# as the caller's desktop, does not reach it at all. ./run on a desktop gives the program a display
# nested there, and no attack from inside (grabs, button map, warp, clipboard, pixmaps) touches the
# desktop; neither that one nor the virtual display of ./run without a desktop and of the roads
# offers MIT-SHM. The host's abstract X socket is never reachable (the sandbox's network is its own loopback).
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
checkout=$SOURCE_DIR
source "$SOURCE_DIR/scripts/lib/display.sh"
require_root
for tool in Xvfb Xephyr xauth xdotool xev xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
make_tree "$TREE"

# Displays of our own, each held from start to end: -noreset keeps a server from resetting
# whenever its last client leaves, which drops a client connecting meanwhile. A server reads its cookies when it starts, whatever display they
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
trap 'stop_display; kill -TERM $victim "$xvfb" "$plain" "$open"; wait $victim "$xvfb" "$plain" "$open"; cleanup' EXIT
if ! wait_until test -s "$WORK/display" || ! wait_until test -s "$WORK/plain" || ! wait_until test -s "$WORK/open"; then
    fail "Xvfb did not start"
    finish
fi
export DISPLAY=":$(cat "$WORK/display")" XAUTHORITY="$auth"
own_cookie "$auth" "$DISPLAY"
own_cookie "$WORK/plain-auth" ":$(cat "$WORK/plain")"
wait_until xdotool getdisplaygeometry || fail "the display does not answer on the host"

# A window of the host's desktop that logs the keys it gets.
# (Away from the top left corner, where a nested display's window appears.)
xev -name victim -geometry 200x100+420+360 >"$WORK/victim.log" 2>&1 &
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
# A trusted client does reach the host's window: what is refused below is real.
MACSIM_TRUSTED_DISPLAY=$DISPLAY sandbox xdotool key a >/dev/null 2>&1
got a
expect "trusted: its XTEST types into the focused host window" 0 "$?"

# Any other display, such as the caller's desktop, stays out, whatever it is: with its cookie and
# the SECURITY extension (even an untrusted client of it could grab its keyboard, freeze it or
# read its clipboard: the attacks below), without that extension, or letting in any local client.
plain_display=":$(cat "$WORK/plain")"
DISPLAY=$plain_display XAUTHORITY=/nonexistent xdpyinfo >/dev/null 2>&1
expect "the plain display: no cookie, no connection" 1 "$?"
expect "the plain display: its cookie lets in" 0 \
    "$(DISPLAY=$plain_display XAUTHORITY=$WORK/plain-auth xdpyinfo >/dev/null 2>&1; echo $?)"
for refused in display:Xauthority plain:plain-auth open:plain-auth; do
    name=${refused%%:*}
    out=$(DISPLAY=":$(cat "$WORK/$name")" XAUTHORITY=$WORK/${refused#*:} sandbox sh -c \
        'echo "${DISPLAY:-none} ${XAUTHORITY:-none} $(ls -A /private/tmp/.X11-unix 2>/dev/null)"' 2>"$WORK/$name.err")
    label=${name/display/desktop}
    expect "$label display: none inside" "none none " "$out"
    expect_match "$label display: the launcher says so" "*display :$(cat "$WORK/$name") is not passed in*" "$(cat "$WORK/$name.err")"
done
sandbox sh -c "xdotool key b; xdotool key --window $window c; xdotool type d; xdotool search --name victim windowfocus key e" >/dev/null 2>&1
# A key the host sends afterwards marks the end: what the sandbox sent would have arrived first.
xdotool key z
got z
expect "the host window got its own key" 0 "$?"
expect "nothing typed into the host window from inside" "" \
    "$(grep -o '(keysym 0x[0-9a-f]*, [b-e])' "$WORK/victim.log")"

XPROBE=/opt/clearnook/tests/macsim/sandbox/xprobe.py
HOST_XPROBE="$SOURCE_DIR/tests/macsim/sandbox/xprobe.py"
# until SECONDS COMMAND…: retries COMMAND until it succeeds, for SECONDS scaled by the tests' factor.
until_ok() {
    local end=$((SECONDS + $(limit "$1")))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}
# hold ATTACK…: the attack inside, once it is in force (it keeps it until release); release ends
# it and sets HELD to what it saw.
hold() {
    rm -f "$WORK/hold" "$WORK/held"
    mkfifo "$WORK/hold"
    "$RUN" --mac "$TREE" --out "$OUT" python3 "$XPROBE" "$@" <"$WORK/hold" >"$WORK/held" 2>"$WORK/held.err" &
    attacker=$!
    STARTED_PIDS+=("$attacker")
    exec 8>"$WORK/hold"
    until_ok 60 grep -q '^ready$' "$WORK/held" || fail "$1: the attack did not start: $(cat "$WORK/held" "$WORK/held.err")"
}
release() {
    exec 8>&-
    timeout "$(limit 30)" tail --pid="$attacker" -f /dev/null || kill -KILL "$attacker"
    wait "$attacker"
    HELD=$(grep -v '^ready$' "$WORK/held")
}
# keys_since OFFSET: the keys the victim window was sent after byte OFFSET of its log.
keys_since() {
    tail -c "+$(($1 + 1))" "$WORK/victim.log" |
        awk '/^KeyPress/ { press = 1 } /^KeyRelease/ { press = 0 } press && match($0, /keysym 0x[0-9a-f]*, [^)]*/) {
            key = substr($0, RSTART, RLENGTH); sub(/.*, /, "", key); printf "%s", key; press = 0 }'
}
pressed_since() { tail -c "+$(($1 + 1))" "$WORK/victim.log" | grep -c '^ButtonPress'; }
rss() { awk '$1 == "VmRSS:" { print int($2 / 1024) }' "/proc/$1/status"; }
data() { awk '$1 == "VmData:" { print int($2 / 1024) }' "/proc/$1/status"; }

# ./run without a desktop, and the roads: the program gets a virtual display of its own
# (scripts/lib/display.sh's start_xvfb), which offers no MIT-SHM either.
# Its memory is bounded: here 256 MiB, and the pixmaps below ask for 512.
start_xvfb 256 || fail "no virtual display"
expect "virtual: a client connects" "1440 900" "$(sandbox xdotool getdisplaygeometry 2>&1)"
expect "virtual: no shared memory segments of its server's" 0 \
    "$(sandbox sh -c 'xdpyinfo -queryExtensions | grep -c MIT-SHM' 2>&1)"
hold pixmaps 32
virtual_data=$(data "$DISPLAY_SERVER_PID")
release
expect "virtual: the server stays within its bound (MiB)" within \
    "$( ((virtual_data <= 256)) && echo within || echo "$virtual_data")"
got=${HELD#pixmaps: }
expect "virtual: the server refused some of the 32 pixmaps" yes \
    "$([[ $got =~ ^[0-9]+$ ]] && ((got < 32)) && echo yes || echo "$HELD")"
stop_display

# ./run on a desktop: the program gets a display of its own, nested in a window on the desktop
# (scripts/lib/display.sh, as ./run starts it), and only that one goes in. Every attack of a client
# inside then touches the nested server alone; the desktop here is $desktop with the victim window.
desktop=$DISPLAY desktop_auth=$XAUTHORITY
on_desktop() { DISPLAY=$desktop XAUTHORITY=$desktop_auth "$@"; }
# The nested server may keep 256 MiB; the pixmaps below ask for 512.
start_nested_display 320 200 256 || fail "no nested display"
nested=$DISPLAY
# What reaches the sandbox: the nested display, its socket and its cookie, nothing of the desktop's.
# Triples: name, command run inside, expected output.
desktop_cookie=$(xauth -f "$desktop_auth" list "$desktop" | awk '{ print $3 }')
cases=(
    "DISPLAY is the nested one" 'echo $DISPLAY' "$nested"
    "only the nested display's socket" "ls -A /private/tmp/.X11-unix" "X${nested#:}"
    "its cookie alone" 'xauth list | sed "s/.*:\([0-9]*\) .*/:\1/" | sort -u' "$nested"
    "not the desktop's cookie" "xauth list | grep -c -i ${desktop_cookie:-none}" 0
    "the desktop's socket is not there" "test -e /tmp/.X11-unix/X${desktop#:} && echo there || echo none" none
    "nor its abstract socket" "python3 /opt/clearnook/tests/macsim/sandbox/probe.py connect-abstract /tmp/.X11-unix/X${desktop#:}" ECONNREFUSED
    "a client of the nested display connects" 'xdotool getdisplaygeometry' "320 200"
    "no shared memory segments of the nested server's" 'xdpyinfo -queryExtensions | grep -c MIT-SHM' 0
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    expect "nested: ${cases[i]}" "${cases[i + 2]}" "$(sandbox sh -c "${cases[i + 1]}" 2>&1)"
done
expect "nested: its window is on the desktop" 1 "$(on_desktop xdotool search --name '^Clearnook \(sample Mac\)$' | wc -l)"

# Each attack, and what the desktop must show afterwards.
attack_keyboard() {
    on_desktop xdotool windowfocus --sync "$window"
    hold keyboard
    local offset
    offset=$(stat -c %s "$WORK/victim.log")
    on_desktop xdotool type hunter2
    until_ok 30 test "$(keys_since "$offset")" = hunter2
    release
    expect "keyboard grab: the keys typed into the desktop's window reach it" hunter2 "$(keys_since "$offset")"
    expect "keyboard grab: the client inside reads none of them" "keys:" "$HELD"
}
attack_pointer() {
    hold pointer
    local offset
    offset=$(stat -c %s "$WORK/victim.log")
    on_desktop xdotool mousemove --window "$window" 10 10 click 1
    until_ok 30 test "$(pressed_since "$offset")" -gt 0
    release
    expect "pointer grab: the click on the desktop's window reaches it" 1 "$(pressed_since "$offset")"
    expect "pointer grab: the client inside gets no click" "buttons:" "$HELD"
}
attack_server() {
    hold server
    timeout "$(limit 10)" env DISPLAY="$desktop" XAUTHORITY="$desktop_auth" python3 "$HOST_XPROBE" where >/dev/null 2>&1
    expect "server grab: the desktop still answers its clients" 0 "$?"
    release
}
attack_buttons() {
    local before
    before=$(on_desktop python3 "$HOST_XPROBE" buttons)
    sandbox python3 "$XPROBE" map-buttons >/dev/null 2>&1
    expect "button mapping: the desktop's stays" "$before" "$(on_desktop python3 "$HOST_XPROBE" buttons)"
}
attack_warp() {
    on_desktop xdotool mousemove 500 400
    local before
    before=$(on_desktop python3 "$HOST_XPROBE" where)
    sandbox python3 "$XPROBE" warp 3 3 >/dev/null 2>&1
    expect "warp: the desktop's pointer stays" "$before" "$(on_desktop python3 "$HOST_XPROBE" where)"
}
attack_clipboard() {
    on_desktop python3 "$HOST_XPROBE" own-clipboard hunter2 >"$WORK/owner" 2>&1 &
    local owner=$!
    until_ok 30 grep -q '^owned$' "$WORK/owner" || fail "clipboard: the desktop's client does not own it"
    expect "clipboard: a client inside does not read the desktop's" "clipboard: nothing" \
        "$(sandbox python3 "$XPROBE" clipboard "$(limit 5)" 2>&1)"
    expect "clipboard: a client of the desktop does (the check is real)" "clipboard: hunter2" \
        "$(on_desktop python3 "$HOST_XPROBE" clipboard "$(limit 5)" 2>&1)"
    kill "$owner"
    wait "$owner"
}
attack_pixmaps() {
    local before
    before=$(rss "$xvfb")
    hold pixmaps 32
    local grown=$(($(rss "$xvfb") - before)) nested_data
    nested_data=$(data "$NESTED_PID")
    release
    expect "pixmaps: the desktop's server does not grow (MiB)" small "$( ((grown < 64)) && echo small || echo "$grown")"
    expect "pixmaps: the nested server stays within its bound (MiB)" within "$( ((nested_data <= 256)) && echo within || echo "$nested_data")"
    local got=${HELD#pixmaps: }
    expect "pixmaps: the nested server refused some of the 32" yes "$([[ $got =~ ^[0-9]+$ ]] && ((got < 32)) && echo yes || echo "$HELD")"
}
for attack in keyboard pointer server buttons warp clipboard pixmaps; do
    "attack_$attack"
done
finish
