#!/usr/bin/env bash
# Starts the program in a sample Mac on a virtual display, closes the intro with its start button,
# visits all fourteen pages from the sidebar in light and in dark, follows a link into a page and
# back, shows the large-files header with results at the default and the minimum window size, and
# in dark the application menu, a file row's context menu and a picker open; then checks that a
# second start activates the first and ends with status 0. At the minimum size of 900 × 600 it
# visits every page again, in light and in dark, with content where a click gives it some, and
# fails when a named control is cut off for good (not merely scrolled away) or its text is
# shortened where the layout does not mean to shorten it. Screenshots land in
# build/screenshots/shell/ and, at the minimum size, in build/screenshots/minimum/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

minimum="$build/screenshots/minimum"
rm -rf "$minimum"
mkdir -p "$minimum"
defaults=$home/Library/Preferences/de.clearnook.Clearnook.plist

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

# The window's rectangle on the screen: x y width height.
window_box() {
    xdotool getwindowgeometry "$window" | awk '
        /Position:/ { split($2, p, ","); x = p[1]; y = p[2] }
        /Geometry:/ { split($2, g, "x"); print x, y, g[1], g[2] }'
}

# whole NAME…: fails unless each item lies inside the window, not cut by one of its edges.
whole() {
    local wx wy ww wh line x y w h
    read -r wx wy ww wh < <(window_box)
    for name in "$@"; do
        line=$(wait_for "$name") || fail "$name is not shown"
        IFS=$'\t' read -r _ x y w h _ <<<"$line"
        ((w > 0 && x >= wx && y >= wy && x + w < wx + ww - 4 && y + h <= wy + wh)) \
            || fail "$name ($x,$y ${w}×$h) is cut by the window ($wx,$wy ${ww}×$wh)"
    done
}

# A page reached through an overview card; the sidebar follows it.
card_to_page() {
    local look=$1
    click_on sidebarRow_overview || fail "no overview row"
    click_on largeFilesCardButton || fail "the overview has no large-files card"
    wait_for largeFilesView >/dev/null || fail "the card did not open the large-files page"
    sleep 0.6
    screenshot "$window" "$shots/$look-card-to-page.png"
}

# The large-files page with results; the header's controls and the rows whole.
large_files_found() {
    click_on sidebarRow_largeFiles || fail "no large-files row"
    click_on searchButton || fail "no search button"
    wait_for fileRow_0 >/dev/null || fail "the search found nothing"
    wait_for searchButton "Erneut suchen" >/dev/null || fail "the search did not end"
    sleep 0.5
}
header_controls=(headerValue headerCaption headerExplanation scopePicker selectAllButton floorPicker searchButton
                 fileRow_0/fileIcon fileRow_0/fileName fileRow_0/fileSize)

# Texts the layout shortens on purpose when they do not fit: paths and names in list rows, the
# sidebar's titles, the folder names of the breadcrumbs.
elided_by_design='(^|/)(fileName|filePath|partPath|path|crumb_[0-9]+|appRow_[^/]*|processName|mailSubject|mailSender)$'

# What keeps the shown page from being usable: named items cut off for good, or elided texts.
misfits() {
    object_map | awk -F'\t' -v allowed="$elided_by_design" '
        $8 == "c" { print "  cut: " $1 " at " $2 "," $3 " " $4 "×" $5 }
        $9 == "e" && $1 !~ allowed { print "  elided: " $1 " «" $7 "»" }'
}

# Gives a page the content a first click gives it, so that the rows are seen too.
fill() {
    case $1 in
    disk)
        if OBJECT_WAIT=2 wait_for measureButton >/dev/null 2>&1; then click_on measureButton; fi
        OBJECT_WAIT=240 wait_for diskList >/dev/null || fail "the disk was not measured"
        ;;
    largeFiles | duplicates)
        if OBJECT_WAIT=2 wait_for searchButton Suchen >/dev/null 2>&1; then click_on searchButton; fi
        OBJECT_WAIT=240 wait_for searchButton "Erneut suchen" >/dev/null || fail "the search on $1 did not end"
        ;;
    uninstall)
        click_on appRow_Skyline || fail "Skyline is not listed"
        OBJECT_WAIT=60 wait_for partRow_Zwischenspeicher_com.skylinesoft.Skyline/partCheck >/dev/null || fail "Skyline's leftovers are not shown"
        ;;
    mail)
        if OBJECT_WAIT=2 wait_for mailScanButton >/dev/null 2>&1; then click_on mailScanButton; fi
        OBJECT_WAIT=120 wait_gone mailScanning || fail "the mail scan did not end"
        ;;
    esac
}

# inside INNER OUTER: fails unless the item INNER lies within the item OUTER.
inside() {
    local ix iy iw ih ox oy ow oh
    IFS=$'\t' read -r _ ix iy iw ih _ < <(wait_for "$1") || fail "$1 is not shown"
    IFS=$'\t' read -r _ ox oy ow oh _ < <(object_line "$2") || fail "$2 is not shown"
    ((ix >= ox && iy >= oy && ix + iw <= ox + ow && iy + ih <= oy + oh)) \
        || fail "$1 ($ix,$iy ${iw}×$ih) sticks out of $2 ($ox,$oy ${ow}×$oh)"
}

# sidebar_reveal ROW: scrolls the sidebar down until the row is in sight (the rows are visited
# from the top); at the minimum size the last ones lie below the fold.
sidebar_reveal() { wheel_down_until sidebarList 1 row_in_sight "$1"; }
row_in_sight() {
    local line h
    line=$(object_line "sidebarRow_$1") && IFS=$'\t' read -r _ _ _ _ h _ <<<"$line" && ((h >= 20))
}

# Every page at 900 × 600; what does not fit is gathered in `problems` and reported at the end.
problems=()
minimum_tour() {
    local look=$1 n=0 bad
    xdotool windowsize "$window" 900 600
    sleep 1
    read -r _ _ ww wh < <(window_box)
    [[ "$ww $wh" == "900 600" ]] || fail "the window is ${ww}×$wh, not 900×600"
    to_top sidebarList 10 || fail "the sidebar did not go back to its top"
    for row in "${rows[@]}"; do
        n=$((n + 1))
        sidebar_reveal "$row" && click_on "sidebarRow_$row" || fail "the sidebar row $row cannot be reached at 900 × 600"
        fill "$row"
        sleep 1.2
        screenshot "$window" "$minimum/$look-$(printf %02d $n)-$row.png"
        bad=$(misfits)
        [[ -z "$bad" ]] || problems+=("$look, $row:"$'\n'"$bad")
    done
    # The footer stays below the sidebar's list.
    whole storageFooter
    # The uninstaller's dialog keeps its buttons inside.
    click_on sidebarRow_uninstall
    fill uninstall
    reveal_by_wheel uninstallButton uninstallDetailScroll || fail "the uninstall button cannot be reached"
    click_on uninstallButton
    wait_for uninstallCancel >/dev/null || fail "no uninstall dialog"
    sleep 0.5
    inside uninstallCancel uninstallDialog
    inside uninstallPermanently uninstallDialog
    screenshot "$window" "$minimum/$look-uninstall-dialog.png"
    click_on uninstallCancel
    wait_gone uninstallDialog || fail "Abbrechen did not close the dialog"
    xdotool windowsize "$window" 1120 760
    sleep 0.5
}
report_problems() {
    ((${#problems[@]} == 0)) && return 0
    printf '%s\n' "At 900 × 600:" "${problems[@]}" >&2
    exit 1
}

intro_seen() {
    tree_read "$mac" "$defaults" 2>/dev/null \
        | python3 -c 'import plistlib,sys; print(plistlib.loads(sys.stdin.buffer.read()).get("introGesehen"))' 2>/dev/null
}

# Light, first start: the intro covers the window until its start button.
with_intro=1
e2e_begin shell
[[ "$(intro_seen)" != True ]] || fail "the intro was seen before it was shown"
wait_for introPopup >/dev/null || fail "the intro did not show"
# At the default size its start button is in sight without scrolling.
whole introStart
sleep 0.5
screenshot "$window" "$shots/light-intro.png"
click_on introStart || fail "the intro's start button cannot be reached"
wait_gone introPopup || fail "the start button did not close the intro"
[[ "$(intro_seen)" == True ]] || fail "the start button did not close the intro"
tour light
card_to_page light

# The header with results at the default size and at the minimum size: every control whole.
large_files_found
whole "${header_controls[@]}"
screenshot "$window" "$shots/light-large-files-1120x760.png"
xdotool windowsize "$window" 900 600
sleep 1
read -r _ _ ww wh < <(window_box)
[[ "$ww $wh" == "900 600" ]] || fail "the window is ${ww}×$wh, not 900×600"
whole "${header_controls[@]}"
screenshot "$window" "$shots/light-large-files-900x600.png"
xdotool windowsize "$window" 1120 760
sleep 0.5
minimum_tour light

# A second start activates the running one and ends with status 0.
first=$("$checkout/macsim/run" --mac "$mac" --join -- sh -c \
    'for p in /proc/[0-9]*; do [ "$(readlink $p/exe)" = '"$program"' ] && basename $p; done; exit 0' | sed -n 1p)
status=0
timeout 60 "$checkout/macsim/run" --mac "$mac" --join -- "$program" >"$work/second.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "the second start ended with status $status"
kill -0 "$sandbox" 2>/dev/null || fail "the first instance ended"
events_log "$mac" | grep $'\tworkspace\tactivate\tde.clearnook.Clearnook\t'"$first"'$' >/dev/null \
    || fail "the second start did not activate the first (pid $first)"
stop_sandbox

# Dark, from the desktop's appearance; the intro stays closed on later starts.
set_state "$mac" appearance style dark
e2e_program dark
tour dark
card_to_page dark

# Dark pop-ups: a file row's context menu, a picker and the application menu.
large_files_found
whole "${header_controls[@]}"
screenshot "$window" "$shots/dark-large-files-1120x760.png"
read -r x y w h < <(wait_drawn fileRow_0 | cut -f2-5)
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 3
wait_for revealInFinder >/dev/null || fail "a file row has no context menu"
sleep 0.4
screenshot "$window" "$shots/dark-context-menu.png"
xdotool key Escape
wait_gone revealInFinder || fail "the context menu stayed open"
click_on floorPicker
wait_for pickerEntry "ab 500 MB" >/dev/null || fail "the floor picker did not open"
sleep 0.4
screenshot "$window" "$shots/dark-picker.png"
xdotool key Escape
wait_gone pickerEntry || fail "the picker stayed open"
click_on applicationMenuTitle || fail "the menu bar has no application menu"
wait_for diskNoticeToggle >/dev/null || fail "the application menu did not open"
whole diskNoticeToggle quitItem
sleep 0.4
screenshot "$window" "$shots/dark-menu.png"
click_on aboutItem
wait_for aboutOkButton >/dev/null || fail "the About sheet did not open"
sleep 0.4
screenshot "$window" "$shots/dark-about.png"
xdotool key Escape
wait_gone aboutOkButton || fail "Escape did not close the About sheet"
minimum_tour dark
report_problems
stop_sandbox
echo "screenshots: $shots"
