#!/usr/bin/env bash
# The duplicates road with the mouse, in the default sample Mac: search the six folders, look at
# both tabs, tick one copy and move it; move one of two large copies with the window answering while
# they are read again; choose all copies on both tabs so that IMG_02 would lose
# every copy, see the warnings, confirm, and find every content still on disk at least once and
# the one copy that cannot move reported; then search "Macintosh HD" with the USB stick typed into
# the open panel and reveal a copy from /Users/Shared. Screenshots land in build/screenshots/duplicates/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

e2e_begin duplicates

searched() { OBJECT_WAIT=180 wait_for searchButton "Erneut suchen" >/dev/null || fail "the search did not end"; }
tick() { click_on "copy_$1/checkBox" || fail "there is no copy $1 to tick"; }
trash_names() { in_mac "$mac" ls -A "$home/.Trash" | LC_ALL=C sort; }
exists_in_mac() { in_mac "$mac" test -e "$1"; }

# 1. The six folders at 1 MB.
click_on sidebarRow_duplicates
shot page
click_on searchButton Suchen
searched
shot files
expect_shown "Dateien ("
click_on foldersTab
wait_for "group_Urlaub Italien" >/dev/null || fail "the holiday folders are no pair"
shot folders
object_line "group_Projekt" >/dev/null && fail "folders differing in a hidden file are shown as a pair"
click_on filesTab

# 2. One copy of the concert recording, moved after the confirmation.
tick "$home/Music/Konzert-Mitschnitt.wav"
expect_shown "1 Kopien gewählt · 52,4 MB"
shot one-ticked
click_on trashButton
wait_for confirmTrashButton >/dev/null || fail "no confirmation"
shot confirm-one
click_on confirmTrashButton
wait_for messageOkButton >/dev/null || fail "no report after moving"
expect_shown "52,4 MB liegen jetzt im Papierkorb. Frei wird der Platz, sobald du ihn leerst."
shot one-moved
click_on messageOkButton
wait_gone messageOkButton
trash_names | grep -qx "Konzert-Mitschnitt.wav" || fail "the recording is not in the Trash"
exists_in_mac "$home/Desktop/Konzert-Mitschnitt Kopie.wav" || fail "the other recording went too"

# 2b. Two large copies: the confirming click closes the dialog at once and, while the copies are
# read again before the move, the bar says so and the window takes a click within a second.
in_mac "$mac" sh -c 'head -c 2147483648 /dev/zero >"$1" && cp "$1" "$2"' sh \
    "$home/Documents/Filmschnitt.mov" "$home/Downloads/Filmschnitt Kopie.mov" || fail "no large copies"
click_on searchButton "Erneut suchen"
searched
tick "$home/Downloads/Filmschnitt Kopie.mov"
click_on trashButton
wait_for confirmTrashButton >/dev/null || fail "no confirmation"
click_on confirmTrashButton
OBJECT_WAIT=1 wait_gone confirmTrashButton || fail "the confirmation stayed open while the copies were read"
OBJECT_WAIT=1 CLICK_PAUSE=0 click_on foldersTab || fail "the window took no click within a second of the confirmation"
shot large-moving
wait_for messageOkButton >/dev/null || fail "no report after moving the large copy"
was_shown trashButtonLabel "Wird in den Papierkorb gelegt …" >/dev/null || fail "the bar never showed the move working"
expect_shown " liegen jetzt im Papierkorb. Frei wird der Platz, sobald du ihn leerst."
click_on messageOkButton
wait_gone messageOkButton
trash_names | grep -qx "Filmschnitt Kopie.mov" || fail "the large copy is not in the Trash"
exists_in_mac "$home/Documents/Filmschnitt.mov" || fail "the large original went too"
click_on filesTab

# 3. Every copy but the originals, on both tabs: IMG_02's third copy lies in the chosen folder copy.
click_on selectAllButton "Alle Kopien auswählen"
click_on foldersTab
tick "$home/Downloads/Urlaub Italien Kopie"
expect_shown "Bei 1 Gruppe(n) sind alle Kopien gewählt – davon bleibt sicherheitshalber alles erhalten."
shot folders-chosen
click_on filesTab
expect_shown "Alle Kopien gewählt – eine muss bleiben. Entferne bei einer das Häkchen."
shot img02-warning
before=$(trash_names)
click_on trashButton
shot confirm-all
click_on confirmTrashButton
wait_for messageOkButton >/dev/null || fail "no report after moving"
expect_shown "1 Kopien ließen sich nicht in den Papierkorb legen."
shot one-refused
click_on messageOkButton
wait_gone messageOkButton

# Every content once at least; the copy in the read-only folder stayed; IMG_02 and its folder kept all.
for content in "Rechnung 2023.pdf:$home/Documents/Rechnung 2023.pdf:$home/Desktop/Rechnung 2023.pdf" \
    "Daten.bin:$home/Documents/Projekt/Daten.bin:$home/Downloads/Projekt Kopie/Daten.bin" \
    "Anleitung.pdf:$home/Documents/Werkzeuge/Anleitung.pdf:$home/Downloads/Werkzeuge Kopie/Anleitung.pdf" \
    "Tabelle.xlsx:$home/Documents/iCloud Ablage/Tabelle.xlsx:$home/Downloads/iCloud Ablage Kopie/Tabelle.xlsx"; do
    IFS=: read -r name first second <<<"$content"
    exists_in_mac "$first" || exists_in_mac "$second" || fail "no copy of $name is left"
    ! { exists_in_mac "$first" && exists_in_mac "$second"; } || fail "no copy of $name was moved"
done
for path in "$home/Desktop/IMG_02.jpg" "$home/Pictures/Urlaub Italien/Tag 1/IMG_02.jpg" \
    "$home/Downloads/Urlaub Italien Kopie/Tag 1/IMG_02.jpg" "$home/Downloads/Schreibgeschützt/Präsentation.pdf" \
    "$home/Documents/Präsentation.pdf"; do
    exists_in_mac "$path" || fail "$path was moved"
done
[[ -n "$(LC_ALL=C comm -13 <(printf '%s\n' "$before") <(trash_names))" ]] || fail "nothing reached the Trash"

# 4. The whole disk with the USB stick: copies from /Users/Shared and from the stick.
click_on scopePicker && click_on pickerEntry "Macintosh HD"
click_on addFolderButton
# The panel's window is found by its title; Qt may replace the first window it maps, so the id is
# taken once it has stayed the same for a second, and the keys go through the keyboard (XTEST) to
# the focused panel rather than to a window id that may be gone.
find_panel() {
    xdotool search --onlyvisible --name "^Welche Ordner soll Clearnook zusätzlich nach Doppelten durchsuchen" 2>/dev/null | tail -n 1
}
panel=
for _ in $(seq 100); do
    seen=$(find_panel)
    if [[ -n "$seen" && "$seen" == "$panel" ]]; then
        break
    fi
    panel=$seen
    sleep 0.5
done
[[ -n "$panel" ]] || fail "no open panel"
screenshot "$panel" "$shots/$(printf %02d $((step + 1)))-panel.png"
step=$((step + 1))
xdotool windowfocus --sync "$panel" 2>/dev/null || xdotool windowfocus "$panel" 2>/dev/null || true
xdotool type --delay 20 "/Volumes/USB-Stick"
xdotool key Return
wait_for "extraFolder_USB-Stick" >/dev/null || fail "the stick was not added"
shot stick-added
click_on searchButton "Erneut suchen"
searched
shot whole-disk
wait_for "copy_/Users/Shared/Urlaub/IMG_03.jpg/checkBox" >/dev/null || fail "no copy from /Users/Shared"
click_on foldersTab
wait_for "copy_/Volumes/USB-Stick/Sicherung/Urlaub Italien/checkBox" >/dev/null || fail "no copy from the stick"
shot whole-disk-folders
click_on filesTab
click_on "copy_/Users/Shared/Urlaub/IMG_03.jpg/finderButton"
revealed() { events_log "$mac" | grep -q "$1"; }
eventually revealed $'\tworkspace\treveal\t/Users/Shared/Urlaub/IMG_03.jpg$' \
    || fail "the Finder was not asked to show the copy"
shot revealed

kill -0 "$sandbox" 2>/dev/null || fail "the program ended during the test"
stop_sandbox
chmod -R u+rwX "$mac" 2>/dev/null || true
rm -rf "$mac"
echo "screenshots: $shots"
