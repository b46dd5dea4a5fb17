#!/usr/bin/env bash
# Starts the program in a sample Mac on a virtual display, closes the intro with its start button,
# visits all fourteen pages from the sidebar in light and in dark, and checks that a second start
# activates the first and ends with status 0. Screenshots land in build/screenshots/shell/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${MACSIM_BUILD:-$checkout/build}"
work="$build/e2e/shell-tour"
shots="$build/screenshots/shell"
source "$checkout/scripts/lib/display.sh"
source "$checkout/scripts/lib/objects.sh"

sandbox=
trap end_session EXIT
fail() { echo "$*" >&2; exit 1; }

mkdir -p "$work" "$shots"
"$checkout/macsim/make-sample" "$work/mac" --build "$build" >/dev/null
"$checkout/macsim/install-program" "$work/mac" "$build/Clearnook"
start_xvfb
program=/Applications/Clearnook.app/Contents/MacOS/Clearnook
defaults="$work/mac/Users/anna/Library/Preferences/de.clearnook.Clearnook.plist"

# The program writes its map into an output folder of its own, made for the sample user.
rm -rf "$work/out"
OBJECT_MAP="$work/out/objects.tsv"
start_program() {
    rm -f "$OBJECT_MAP"
    "$checkout/macsim/run" --mac "$work/mac" --out "$work/out" --env CLEARNOOK_OBJECT_MAP=/opt/out/objects.tsv \
        -- "$program" >"$work/program-$1.log" 2>&1 &
    sandbox=$!
    window=$(wait_for_window Clearnook 60) || fail "no window titled Clearnook appeared"
    screenshot_when_drawn "$window" "$shots/$1-start.png" 60 || fail "the window stayed empty"
}


# The sidebar's rows, in order.
rows=(overview photos contacts disk largeFiles duplicates uninstall caches mail trash security background speed updates)

tour() {
    local look=$1 n=0
    for row in "${rows[@]}"; do
        n=$((n + 1))
        click_on "sidebarRow_$row" || fail "the sidebar has no row $row"
        screenshot "$window" "$shots/$look-$(printf %02d $n)-$row.png"
    done
}

intro_seen() {
    python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],"rb")).get("introGesehen"))' "$defaults" 2>/dev/null
}

# Light, first start: the intro covers the window until its start button.
start_program light
[[ "$(intro_seen)" != True ]] || fail "the intro was seen before it was shown"
wait_for introPopup >/dev/null || fail "the intro did not show"
# Its start button lies below the fold at first.
xdotool mousemove --window "$window" 560 400
for _ in $(seq 12); do xdotool click 5; sleep 0.05; done
sleep 0.5
screenshot "$window" "$shots/light-intro.png"
click_on introStart || fail "the intro's start button cannot be reached"
wait_gone introPopup || fail "the start button did not close the intro"
[[ "$(intro_seen)" == True ]] || fail "the start button did not close the intro"
tour light

# A second start activates the running one and ends with status 0.
first=$("$checkout/macsim/run" --mac "$work/mac" --join -- sh -c \
    'for p in /proc/[0-9]*; do [ "$(readlink $p/exe)" = '"$program"' ] && basename $p; done' | head -n 1)
status=0
timeout 60 "$checkout/macsim/run" --mac "$work/mac" --join -- "$program" >"$work/second.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "the second start ended with status $status"
kill -0 "$sandbox" 2>/dev/null || fail "the first instance ended"
grep -q $'\tworkspace\tactivate\tde.clearnook.Clearnook\t'"$first"'$' "$work/mac/private/var/macsim/events.log" \
    || fail "the second start did not activate the first (pid $first)"
stop_sandbox

# Dark, from the desktop's appearance; the intro stays closed on later starts.
echo dark > "$work/mac/private/var/macsim/state/appearance/style"
start_program dark
tour dark
stop_sandbox
echo "screenshots: $shots"
