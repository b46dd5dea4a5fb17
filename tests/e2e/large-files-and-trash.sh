#!/usr/bin/env bash
# The clean-up road with the mouse, in the default sample Mac: search the personal folders, tick
# two rows and move them to the Trash; see that a protected file stays with its notice; search the
# whole disk with a lower floor and move two more; then empty the Trash on its page, and once more
# with the Finder refusing Automation. Screenshots land in build/screenshots/large-files/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

trash="$home/.Trash"
e2e_begin large-files

trash_names() { in_mac "$mac" ls -A "$trash" | LC_ALL=C sort; }
# New entries of the Trash since the listing in $1.
new_in_trash() { LC_ALL=C comm -13 <(printf '%s\n' "$1") <(trash_names) | paste -sd '|'; }
# Waits until the Trash holds something new since the listing in $1, then for the rows to settle.
trash_changed() { [[ -n "$(new_in_trash "$1")" ]]; }
await_trash_change() {
    eventually trash_changed "$1" || true # the checks after it say what is missing
    sleep 1
}
tick() { click_on "fileRow_$1/checkBox" || fail "there is no row $1 to tick"; }
# Chooses the row TEXT of the picker NAME.
choose() { click_on "$1" && click_on pickerEntry "$2" || fail "the picker $1 has no row '$2'"; }
move_ticked() {
    click_on trashBarButton || fail "the trash bar did not offer to move"
    click_on confirmMoveButton || fail "no confirmation to move"
}

# 1. My folders at the default floor of 100 MB.
click_on sidebarRow_largeFiles
shot large-files
[[ "$(xdotool getwindowname "$window")" == "Große Dateien" ]] || fail "the window is not titled after the page"
click_on searchButton Suchen
OBJECT_WAIT=60 wait_for fileRow_0/checkBox >/dev/null || fail "the search found nothing"
shot my-folders-found
before=$(trash_names)
tick 0
tick 1
shot two-ticked
click_on trashBarButton
shot confirm-two
click_on confirmMoveButton
await_trash_change "$before"
shot two-moved
moved=$(new_in_trash "$before")
[[ "$moved" == "Holiday 2023.mov|Skyline-2.3.1.dmg" ]] || fail "the Trash received '$moved', not the two ticked files"
in_mac "$mac" sh -c '! test -e "$1" && ! test -e "$2"' sh "$home/Movies/Holiday 2023.mov" "$home/Downloads/Skyline-2.3.1.dmg" \
    || fail "a moved file is still in its folder"

# 2. The list lost the two rows: its first row is now the protected archive, which cannot move.
before=$(trash_names)
tick 0
move_ticked
wait_for messageOkButton >/dev/null || fail "no notice about the file that could not move"
shot protected-file-notice
in_mac "$mac" test -e "$home/Downloads/Schreibgeschützt/Treiber-Archiv.zip" || fail "the protected archive left its folder"
[[ -z "$(new_in_trash "$before")" ]] || fail "the Trash received something although nothing could move"
click_on messageOkButton
wait_gone messageOkButton

# 3. The whole disk from 50 MB: the file directly in the home is found only here.
choose scopePicker "Macintosh HD"
choose floorPicker "ab 50 MB"
shot whole-disk-chosen
click_on searchButton "Erneut suchen"
OBJECT_WAIT=60 wait_for searchButton "Erneut suchen" >/dev/null || fail "the whole-disk search did not end"
wait_for fileRow_2/checkBox >/dev/null || fail "the whole-disk search found too little"
shot whole-disk-found
before=$(trash_names)
tick 1
tick 2
shot whole-disk-ticked
move_ticked
await_trash_change "$before"
shot whole-disk-moved
moved=$(new_in_trash "$before")
[[ "$moved" == "Fotos-Export.zip|Gartenplan.psd" ]] || fail "the Trash received '$moved' from the whole-disk list"

# 4. The Trash page: its figures, then emptied for good after the confirmation.
click_on sidebarRow_trash
wait_for emptyTrashButton >/dev/null || fail "the Trash page offers no emptying"
shot trash-full
[[ "$(xdotool getwindowname "$window")" == "Papierkorb" ]] || fail "the window is not titled after the Trash page"
click_on emptyTrashButton
shot trash-confirm
click_on confirmEmptyButton
trash_empty() { [[ -z "$(trash_names)" ]]; }
eventually trash_empty || true
sleep 0.5
shot trash-empty
[[ -z "$(trash_names)" ]] || fail "the Trash still holds: $(trash_names | paste -sd ' ')"
events_log "$mac" | grep $'\tfinder\tempty-trash\temptied' >/dev/null || fail "the Finder was not asked to empty the Trash"

# 5. Once more with the Finder refusing Automation: the notice names the setting, nothing goes.
in_mac "$mac" sh -c 'echo Rest > "/Users/anna/.Trash/Rest.txt"'
set_state "$mac" automation com.apple.finder denied
click_on sidebarRow_overview
click_on sidebarRow_trash
wait_for emptyTrashButton >/dev/null || fail "the refilled Trash offers no emptying"
shot trash-refilled
click_on emptyTrashButton
click_on confirmEmptyButton
wait_for messageOkButton >/dev/null || fail "no notice about the Finder's refusal"
shot automation-notice
[[ "$(trash_names)" == "Rest.txt" ]] || fail "the Trash changed although the Finder refused"
events_log "$mac" | grep $'\tfinder\tempty-trash\tdenied\t-1743' >/dev/null || fail "the Finder's refusal is not in the events log"
click_on messageOkButton
wait_gone messageOkButton
shot automation-notice-closed

kill -0 "$sandbox" 2>/dev/null || fail "the program ended during the test"
echo "screenshots: $shots"
