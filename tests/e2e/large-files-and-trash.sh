#!/usr/bin/env bash
# The clean-up road with the mouse, in the default sample Mac: search the personal folders, tick
# two rows and move them to the Trash; see that a protected file stays with its notice; search the
# whole disk with a lower floor and move two more; then empty the Trash on its page, and once more
# with the Finder refusing Automation. Screenshots land in build/screenshots/large-files/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${MACSIM_BUILD:-$checkout/build}"
work="$build/e2e/large-files"
shots="$build/screenshots/large-files"
source "$checkout/scripts/lib/display.sh"

sandbox=
trap end_session EXIT
fail() { echo "$*" >&2; exit 1; }

rm -rf "$shots"
mkdir -p "$work" "$shots"
"$checkout/macsim/make-sample" "$work/mac" --build "$build" >/dev/null
"$checkout/macsim/install-program" "$work/mac" "$build/Clearnook"
mac="$work/mac"
home="$mac/Users/anna"
trash="$home/.Trash"
state="$mac/private/var/macsim/state"
events="$mac/private/var/macsim/events.log"

# The intro was seen on an earlier start.
python3 -c 'import plistlib,sys; plistlib.dump({"introGesehen": True}, open(sys.argv[1], "wb"), fmt=plistlib.FMT_BINARY)' \
    "$home/Library/Preferences/de.clearnook.Clearnook.plist"

start_xvfb
"$checkout/macsim/run" --mac "$mac" --out "$work" -- /Applications/Clearnook.app/Contents/MacOS/Clearnook \
    >"$work/program.log" 2>&1 &
sandbox=$!
window=$(wait_for_window Clearnook 60) || fail "no window titled Clearnook appeared"
screenshot_when_drawn "$window" "$shots/00-start.png" 60 || fail "the window stayed empty"

step=0
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-0.6}"; }
shot() { step=$((step + 1)); screenshot "$window" "$shots/$(printf %02d $step)-$1.png"; }
trash_names() { (cd "$trash" && ls -A | LC_ALL=C sort); }
# New entries of the Trash since the listing in $1.
new_in_trash() { LC_ALL=C comm -13 <(printf '%s\n' "$1") <(trash_names) | paste -sd '|'; }

# Positions in the 1120 × 760 window (menu bar 40 points high).
sidebar_overview=(120 64)
sidebar_large_files=(120 256)
sidebar_trash=(120 416)
row_box_x=261
row_y() { echo $((195 + 39 * ($1 - 1))); }
trash_bar_button=(980 715)
confirm_dialog_ok=(642 417)   # "In den Papierkorb legen" in the confirmation
notice_ok=(682 425)           # "OK" of the notice "Hinweis"
# The header before the first search, and after it (with "Alle auswählen").
search_first=(1059 97)
scope_after=(680 104)
floor_after=(952 104)
search_after=(1065 104)
menu_row() { echo $((133 + 22 * ($1 - 1))); }  # rows of an open picker, below it
empty_button=(748 323)        # "Papierkorb leeren …"
empty_confirm=(660 417)       # "Endgültig löschen"

# 1. My folders at the default floor of 100 MB.
click "${sidebar_large_files[@]}"
shot large-files
[[ "$(xdotool getwindowname "$window")" == "Große Dateien" ]] || fail "the window is not titled after the page"
click "${search_first[@]}" 3
shot my-folders-found
before=$(trash_names)
click $row_box_x "$(row_y 1)"
click $row_box_x "$(row_y 2)"
shot two-ticked
click "${trash_bar_button[@]}"
shot confirm-two
click "${confirm_dialog_ok[@]}" 1
shot two-moved
moved=$(new_in_trash "$before")
[[ "$moved" == "Holiday 2023.mov|Skyline-2.3.1.dmg" ]] || fail "the Trash received '$moved', not the two ticked files"
[[ ! -e "$home/Movies/Holiday 2023.mov" && ! -e "$home/Downloads/Skyline-2.3.1.dmg" ]] \
    || fail "a moved file is still in its folder"

# 2. The list lost the two rows: its first row is now the protected archive, which cannot move.
before=$(trash_names)
click $row_box_x "$(row_y 1)"
click "${trash_bar_button[@]}"
click "${confirm_dialog_ok[@]}" 1
shot protected-file-notice
[[ -e "$home/Downloads/Schreibgeschützt/Treiber-Archiv.zip" ]] || fail "the protected archive left its folder"
[[ -z "$(new_in_trash "$before")" ]] || fail "the Trash received something although nothing could move"
click "${notice_ok[@]}"

# 3. The whole disk from 50 MB: the file directly in the home is found only here.
click "${scope_after[@]}"
click "${scope_after[0]}" "$(menu_row 2)"
click "${floor_after[@]}"
click "${floor_after[0]}" "$(menu_row 1)"
shot whole-disk-chosen
click "${search_after[@]}" 4
shot whole-disk-found
before=$(trash_names)
click $row_box_x "$(row_y 2)"
click $row_box_x "$(row_y 3)"
shot whole-disk-ticked
click "${trash_bar_button[@]}"
click "${confirm_dialog_ok[@]}" 1
shot whole-disk-moved
moved=$(new_in_trash "$before")
[[ "$moved" == "Fotos-Export.zip|Gartenplan.psd" ]] || fail "the Trash received '$moved' from the whole-disk list"

# 4. The Trash page: its figures, then emptied for good after the confirmation.
click "${sidebar_trash[@]}" 2
shot trash-full
[[ "$(xdotool getwindowname "$window")" == "Papierkorb" ]] || fail "the window is not titled after the Trash page"
click "${empty_button[@]}"
shot trash-confirm
click "${empty_confirm[@]}" 2
shot trash-empty
[[ -z "$(trash_names)" ]] || fail "the Trash still holds: $(trash_names | paste -sd ' ')"
grep -q $'\tfinder\tempty-trash\temptied' "$events" || fail "the Finder was not asked to empty the Trash"

# 5. Once more with the Finder refusing Automation: the notice names the setting, nothing goes.
"$checkout/macsim/run" --mac "$mac" --join -- sh -c 'echo Rest > "/Users/anna/.Trash/Rest.txt"'
echo denied >"$state/automation/com.apple.finder" 2>/dev/null || {
    mkdir -p "$state/automation" && echo denied >"$state/automation/com.apple.finder"; }
click "${sidebar_overview[@]}"
click "${sidebar_trash[@]}" 2
shot trash-refilled
click "${empty_button[@]}"
click "${empty_confirm[@]}" 2
shot automation-notice
[[ "$(trash_names)" == "Rest.txt" ]] || fail "the Trash changed although the Finder refused"
grep -q $'\tfinder\tempty-trash\tdenied\t-1743' "$events" || fail "the Finder's refusal is not in the events log"
click "${notice_ok[@]}"
shot automation-notice-closed

kill -0 "$sandbox" 2>/dev/null || fail "the program ended during the test"
echo "screenshots: $shots"
