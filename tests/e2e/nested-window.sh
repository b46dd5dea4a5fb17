#!/usr/bin/env bash
# ./run on a desktop: the program on a display of its own, nested in a window there
# (scripts/lib/display.sh). The window sized as a user sizes it, the program's window follows
# (never below its minimum); minimised, a second start brings it back; closed as a window
# manager's close button does, the program quits as Control-Q quits it and everything the session
# started ends (build/screenshots/nested-window/).
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

command -v Xephyr >/dev/null || {
    echo "skipped: Xephyr is not installed"
    exit 77
}
name=nested-window
work="$build/e2e/$name"
shots="$build/screenshots/$name"
mac="$build/macs/sim/e2e-$name/mac"
rm -rf "$shots" "$work"
mkdir -p "$work" "$shots"
session=
desktop_server=
ended() {
    local status=$?
    [[ -z $session ]] || kill -KILL "$session" 2>/dev/null || true
    [[ -z $desktop_server ]] || kill "$desktop_server" 2>/dev/null || true
    end_session "$status"
}
trap ended EXIT
e2e_mac

# The desktop: a virtual display with a cookie of its own.
desktop_auth="$work/desktop-auth"
(umask 077 && : >"$desktop_auth")
cookie=$(mcookie)
xauth -q -f "$desktop_auth" add :0 . "$cookie"
Xvfb -displayfd 3 -noreset -nolisten tcp -auth "$desktop_auth" -screen 0 1600x1000x24 3>"$work/desktop" \
    >/dev/null 2>&1 &
desktop_server=$!
end=$((SECONDS + $(scaled 20)))
until [[ -s "$work/desktop" ]] || ((SECONDS > end)); do nap 0.1; done
[[ -s "$work/desktop" ]] || fail "the desktop's Xvfb did not start"
desktop=":$(cat "$work/desktop")"
xauth -q -f "$desktop_auth" add "$desktop" . "$cookie"

# What ./run does on a desktop once the program is installed: the nested display, the sandbox's
# session on it, and a close of the nested window passed on to the program's window.
cat >"$work/session.sh" <<'EOF'
checkout=$1 tree=$2 program=$3 info=$4
source "$checkout/scripts/lib/display.sh"
sandbox=
trap end_session EXIT
start_nested_display 1120 760 || exit 3
note_nested_window "$info.nested"
start_sandbox_session --mac "$tree" --session --env CLEARNOOK_FILL_SCREEN=1 -- "$program"
window=$(wait_for_window Clearnook 60) || exit 4
quit_on_close "$window"
echo "$window $DISPLAY $XAUTHORITY $NESTED_PID $sandbox $NESTED_WINDOW_PID $NESTED_FOLLOW_PID $NESTED_CLOSER_PID" >"$info.new"
mv "$info.new" "$info"
wait "$sandbox"
EOF
DISPLAY=$desktop XAUTHORITY=$desktop_auth bash "$work/session.sh" "$checkout" "$mac" "$program" "$work/info" \
    >"$work/program.log" 2>&1 &
session=$!
end=$((SECONDS + $(scaled 90)))
until [[ -s "$work/info" ]] || ! kill -0 "$session" 2>/dev/null || ((SECONDS > end)); do nap 0.2; done
[[ -s "$work/info" ]] || fail "no window of the program appeared on the nested display"
read -r window nested nested_auth helpers <"$work/info"
host=$(DISPLAY=$desktop XAUTHORITY=$desktop_auth xdotool search --name '^Clearnook \(sample Mac\)$' | head -n 1)
[[ -n $host ]] || fail "no window of the nested display on the desktop"

# on_desktop / on_nested: a command against the desktop or the nested display.
on_desktop() { DISPLAY=$desktop XAUTHORITY=$desktop_auth "$@"; }
on_nested() { DISPLAY=$nested XAUTHORITY=$nested_auth "$@"; }
size_of() { "$@" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p'; }

# Sized by the user, also below the program's minimum (900 × 600), which the window keeps.
step=0
while read -r width height expected; do
    on_desktop xdotool windowsize "$host" "$width" "$height"
    end=$((SECONDS + $(scaled 10)))
    until [[ $(size_of on_nested xdotool getwindowgeometry "$window") == "$expected" ]] || ((SECONDS > end)); do
        nap 0.2
    done
    got=$(size_of on_nested xdotool getwindowgeometry "$window")
    # The window takes its size before the program has drawn it at that size.
    nap 1
    step=$((step + 1))
    file="$shots/$(printf %02d $step)-${width}x${height}.png"
    (export DISPLAY=$desktop XAUTHORITY=$desktop_auth && screenshot "$host" "$file")
    echo "screenshot: $file"
    [[ $got == "$expected" ]] ||
        fail "the nested window sized to ${width}x${height}: the program's window is $got, not $expected"
done <<'SIZES'
900 600 900x600
1400 900 1400x900
800 500 900x600
SIZES

# Focused by the window manager, the window hands the keyboard to the nested display's window in it,
# so that keys reach the program wherever the pointer is.
inner=$(on_desktop xwininfo -id "$host" -children | awk '$1 ~ /^0x/ { print $1; exit }')
on_desktop xdotool mousemove 1590 990 windowfocus "$host"
end=$((SECONDS + $(scaled 5)))
until [[ $(on_desktop python3 "$checkout/scripts/lib/x11.py" focus) == "$((inner))" ]] || ((SECONDS > end)); do
    nap 0.2
done
[[ $(on_desktop python3 "$checkout/scripts/lib/x11.py" focus) == "$((inner))" ]] ||
    fail "the focused nested window keeps the keyboard to itself rather than hand it to the nested display's"

# Minimised (a window manager unmaps it), it comes back with a second start, as ./run brings it.
on_desktop xdotool windowunmap "$host"
viewable() { on_desktop xwininfo -id "$host" | grep -q 'Map State: IsViewable'; }
end=$((SECONDS + $(scaled 5)))
while viewable && ((SECONDS <= end)); do nap 0.2; done
viewable && fail "the nested window could not be hidden"
on_desktop bash -c 'source "$1/scripts/lib/display.sh" && bring_back_nested "$2"' bring "$checkout" "$work/info.nested"
end=$((SECONDS + $(scaled 5)))
until viewable || ((SECONDS > end)); do nap 0.2; done
viewable || fail "a second start did not bring the minimised nested window back"
echo "brought back: the minimised nested window"

# Every process of the session: the display, its helpers, the launcher and what runs inside.
descendants() {
    local pid
    for pid in "$@"; do
        echo "$pid"
        descendants $(cat /proc/"$pid"/task/*/children 2>/dev/null)
    done
}
processes=$(descendants "$session" $helpers | sort -u)
alive() {
    local pid
    for pid in $processes; do
        if kill -0 "$pid" 2>/dev/null && [[ $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) != Z ]]; then
            tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null
            echo
        fi
    done
}

# Closed as a window manager's close button does: the program quits by itself (a lost display
# would end it with status 1) and the session returns.
on_desktop python3 "$checkout/scripts/lib/x11.py" close "$host"
end=$((SECONDS + $(scaled 20)))
while kill -0 "$session" 2>/dev/null && ((SECONDS <= end)); do nap 0.2; done
kill -0 "$session" 2>/dev/null && fail "closing the nested window did not end the session within $(scaled 20) s"
status=0
wait "$session" || status=$?
session=
[[ $status == 0 ]] || fail "after the nested window's close the session ended with status $status, not the program's quit"
end=$((SECONDS + $(scaled 5)))
while [[ -n $(alive) ]] && ((SECONDS <= end)); do nap 0.2; done
[[ -z $(alive) ]] || fail "after the close these still run: $(alive)"
echo "closed: the program quit and the session ended"
