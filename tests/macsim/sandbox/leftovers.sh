#!/usr/bin/env bash
# ./run on its own display, virtual or nested on a desktop, leaves nothing running when it is killed
# outright (SIGKILL: no trap runs): its display server, the nested window's helpers, the launcher
# and every process of the sandbox end with it. And what it
# photographs is its user's alone: screenshots 0600 in folders 0700, also in a screenshots folder
# an older run left open; killed while it builds, its build ends too (macsim/README.md, "The
# sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
command -v Xvfb >/dev/null || {
    echo "skipped: no Xvfb"
    exit 77
}
make_tree "$TREE"

# The display and the sandbox started as ./run starts them (scripts/lib/display.sh): a virtual
# display, or one nested on the desktop in DISPLAY.
cat >"$WORK/session.sh" <<'EOF'
checkout=$SOURCE_DIR
source "$checkout/scripts/lib/display.sh"
if [[ -n ${DISPLAY-} ]]; then start_nested_display 320 200; else start_xvfb; fi
start_sandbox_session --mac "$TREE" --out "$OUT" sleep "$TOKEN"
echo "$DISPLAY_SERVER_PID $sandbox ${NESTED_WINDOW_PID-} ${NESTED_FOLLOW_PID-}" >"$WORK/pids"
mkdir -p -m 755 "$SHOTS"
screenshot root "$SHOTS/road/start.png"
echo "$XAUTHORITY" >"$WORK/auth"
echo "$DISPLAY" >"$WORK/display"
wait
EOF

# Pids of processes whose command line is exactly "sleep TOKEN" (the command inside), and of the
# children of a pid.
sleepers() {
    local f
    for f in /proc/[0-9]*/cmdline; do
        [[ $({ tr '\0' ' ' <"$f"; } 2>/dev/null) == "sleep $token " ]] && f=${f#/proc/} && echo "${f%/cmdline}"
    done
    true
}
children() { cat /proc/"$1"/task/*/children 2>/dev/null; }
alive() {
    local pid
    for pid in $processes; do
        if kill -0 "$pid" 2>/dev/null && [[ $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) != Z ]]; then
            echo "$pid"
        fi
    done
}

# Asked anew at each look of wait_until (an argument "$(…)" would be asked once, before it).
has_sleepers() { [[ -n $(sleepers) ]]; }
none_alive() { [[ -z $(alive) ]]; }
cookie_gone() { [[ ! -e $cookie ]]; }

# killed KIND: the session on its display of that kind (virtual, nested), killed outright.
killed() {
    local kind=$1
    token=$((200000 + RANDOM))
    rm -rf "$WORK/display" "$WORK/pids" "$WORK/build"
    SOURCE_DIR=$SOURCE_DIR TREE=$TREE OUT=$OUT WORK=$WORK TOKEN=$token SHOTS="$WORK/build/screenshots" \
        bash "$WORK/session.sh" >"$WORK/session.log" 2>&1 &
    session=$!
    STARTED_PIDS+=("$session")
    wait_until test -s "$WORK/display"
    wait_until has_sleepers
    # On a desktop also the helpers of the nested display's window (x11.py host, follow-screen).
    read -r server launcher helpers <"$WORK/pids"
    inside=$(sleepers)
    expect "$kind: the session started: its display server, the launcher, the command inside" yes \
        "$([[ -n $server && -n $launcher && -n $inside ]] && kill -0 "$server" "$launcher" && echo yes)"
    expect "$kind: the screenshot is its user's alone" "700 700 600" \
        "$(stat -c %a "$WORK/build/screenshots" "$WORK/build/screenshots/road" "$WORK/build/screenshots/road/start.png" | tr '\n' ' ' | sed 's/ $//')"
    display=$(cat "$WORK/display")
    expect "$kind: its display takes no client without the cookie" refused \
        "$(XAUTHORITY=/nonexistent xdpyinfo -display "$display" >/dev/null 2>&1 && echo admitted || echo refused)"
    expect "$kind: its display takes one with the cookie, which is its user's alone" "admitted 600" \
        "$(XAUTHORITY=$(cat "$WORK/auth") xdpyinfo -display "$display" >/dev/null 2>&1 && echo admitted) $(stat -c %a "$(cat "$WORK/auth")")"
    processes="$server $launcher $helpers $inside $(children "$launcher")"

    kill -KILL "$session"
    wait "$session" 2>/dev/null
    wait_until none_alive
    expect "$kind: killed outright, it leaves nothing running" "" "$(alive | while read -r p; do tr '\0' ' ' <"/proc/$p/cmdline"; done)"
    for pid in $(alive); do kill -KILL "$pid"; done
    cookie=$(cat "$WORK/auth")
    wait_until cookie_gone
    expect "$kind: killed outright, it leaves no cookie file" gone "$([[ -e $cookie ]] && echo left || echo gone)"
    rm -f "$cookie"
}

killed virtual
# The nested display's desktop: an Xvfb of the test's own, with a cookie.
desktop_auth="$WORK/desktop-auth"
xauth -q -f "$desktop_auth" add :0 . "$(mcookie)"
Xvfb -displayfd 3 -noreset -nolisten tcp -auth "$desktop_auth" -screen 0 640x480x24 3>"$WORK/desktop" >/dev/null 2>&1 &
STARTED_PIDS+=("$!")
if command -v Xephyr >/dev/null && wait_until test -s "$WORK/desktop"; then
    xauth -q -f "$desktop_auth" add ":$(cat "$WORK/desktop")" . "$(xauth -f "$desktop_auth" list :0 | awk '{ print $3 }')"
    DISPLAY=":$(cat "$WORK/desktop")" XAUTHORITY=$desktop_auth killed nested
else
    fail "no desktop for the nested display (Xvfb or Xephyr missing)"
fi

# ./run killed outright while it builds (scripts/lib/build.sh, as ./run builds): the build ends
# too, down to the step it was running (here a sleep that stands in for a compiler).
token=$((400000 + RANDOM))
mkdir -p "$WORK/project"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(slow NONE)\nadd_custom_target(slow COMMAND sleep %s)\n' \
    "$token" >"$WORK/project/CMakeLists.txt"
checkout="$WORK/project" build="$WORK/project-build" \
    bash -c "source '$SOURCE_DIR/scripts/lib/build.sh' && build_quietly slow" >"$WORK/build.log" 2>&1 &
builder=$!
STARTED_PIDS+=("$builder")
building() { pgrep -x -f "sleep $token"; }
wait_until building || fail "the build did not start: $(cat "$WORK/build.log")"
processes="$(building) $(children "$builder")"
kill -KILL "$builder"
wait "$builder" 2>/dev/null
wait_until none_alive
expect "killed outright while it builds, it leaves no build running" "" \
    "$(alive | while read -r p; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
for pid in $(alive); do kill -KILL "$pid"; done
finish
