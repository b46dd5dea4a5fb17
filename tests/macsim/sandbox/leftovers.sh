#!/usr/bin/env bash
# ./run on its own virtual display leaves nothing running when it is killed outright (SIGKILL: no
# trap runs): its Xvfb, the launcher and every process of the sandbox end with it. And what it
# photographs is its user's alone: screenshots 0600 in folders 0700, also in a screenshots folder
# an older run left open (macsim/README.md, "The sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
command -v Xvfb >/dev/null || {
    echo "skipped: no Xvfb"
    exit 77
}
make_tree "$TREE"
token=$((200000 + RANDOM))

# The display and the sandbox started as ./run starts them (scripts/lib/display.sh).
cat >"$WORK/session.sh" <<'EOF'
checkout=$SOURCE_DIR
source "$checkout/scripts/lib/display.sh"
start_xvfb
start_sandbox_session --mac "$TREE" --out "$OUT" sleep "$TOKEN"
echo "$XVFB_PID $sandbox" >"$WORK/pids"
mkdir -p -m 755 "$SHOTS"
screenshot root "$SHOTS/road/start.png"
echo "$XAUTHORITY" >"$WORK/auth"
echo "$DISPLAY" >"$WORK/display"
wait
EOF
SOURCE_DIR=$SOURCE_DIR TREE=$TREE OUT=$OUT WORK=$WORK TOKEN=$token SHOTS="$WORK/build/screenshots" \
    bash "$WORK/session.sh" >"$WORK/session.log" 2>&1 &
session=$!
STARTED_PIDS+=("$session")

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
wait_until test -s "$WORK/display"
wait_until test -n "$(sleepers)"
read -r xvfb launcher <"$WORK/pids"
inside=$(sleepers)
expect "the session started: Xvfb, the launcher, the command inside" yes \
    "$([[ -n $xvfb && -n $launcher && -n $inside ]] && kill -0 "$xvfb" "$launcher" && echo yes)"
expect "the screenshot is its user's alone" "700 700 600" \
    "$(stat -c %a "$WORK/build/screenshots" "$WORK/build/screenshots/road" "$WORK/build/screenshots/road/start.png" | tr '\n' ' ' | sed 's/ $//')"
display=$(cat "$WORK/display")
expect "its display takes no client without the cookie" refused \
    "$(XAUTHORITY=/nonexistent xdpyinfo -display "$display" >/dev/null 2>&1 && echo admitted || echo refused)"
expect "its display takes one with the cookie, which is its user's alone" "admitted 600" \
    "$(XAUTHORITY=$(cat "$WORK/auth") xdpyinfo -display "$display" >/dev/null 2>&1 && echo admitted) $(stat -c %a "$(cat "$WORK/auth")")"
processes="$xvfb $launcher $inside $(children "$launcher")"

kill -KILL "$session"
wait "$session" 2>/dev/null
alive() {
    local pid
    for pid in $processes; do
        if kill -0 "$pid" 2>/dev/null && [[ $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) != Z ]]; then
            echo "$pid"
        fi
    done
}
wait_until test -z "$(alive)"
expect "killed outright, it leaves nothing running" "" "$(alive | while read -r p; do tr '\0' ' ' <"/proc/$p/cmdline"; done)"
for pid in $(alive); do kill -KILL "$pid"; done
# The cookie's file, which the killed shell could not remove (0600, in the host's /tmp).
rm -f "$(cat "$WORK/auth")"
finish
