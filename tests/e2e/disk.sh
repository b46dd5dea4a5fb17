#!/usr/bin/env bash
# The Macintosh HD road with the mouse, in the default sample Mac: the first visit measures (with
# 200,000 extra empty files in /Users/Shared, so that the measuring state stays long enough to be
# seen); the top level with "System & Sonstiges", the note and the caption; Benutzerordner ›
# Library › Containers with Tidbit's badge; back by a breadcrumb; Programme with its badges; the
# Finder button; "Neu messen". Then the sample with WhatsApp's container and its note.
# Screenshots land in build/screenshots/disk/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

# 200,000 empty files in 2,000 folders: they add nothing, but they take their time to be walked.
prepare_mac() {
    in_mac "$mac" python3 -c '
import os
for d in range(2000):
    folder = f"/Users/Shared/Viele Dateien/{d // 100:02d}/{d % 100:02d}"
    os.makedirs(folder)
    for f in range(100):
        open(f"{folder}/{f:03d}", "w").close()
'
}
e2e_begin disk

# Waits for the end of a measurement: the button reads "Neu messen" and can be pressed again.
measured() { OBJECT_WAIT=180 wait_for measureButton "Neu messen" >/dev/null || fail "the measurement did not end"; }
has_row() { object_line "diskRow_$1" >/dev/null || fail "no row '$1' is shown"; }
expect_text() {
    local seen
    seen=$(text_of "$1") || fail "'$1' is not shown"
    [[ "$seen" == "$2" ]] || fail "'$1' reads '$seen', not '$2'"
}

# 1. The first visit measures and says so.
CLICK_PAUSE=0 click_on sidebarRow_disk
# The measuring state may pass between two looks at the map: the screenshot is taken when it is
# caught, and the map's record of everything drawn says whether it was shown at all.
for _ in $(seq 400); do
    if object_line diskProgress >/dev/null; then
        shot measuring
        break
    fi
    object_line measureButton "Neu messen" >/dev/null && break
    sleep 0.05
done
measured
# On an idle machine the files are walked in less time than the new page takes to draw its first
# frame: then the first text drawn is already the measurement's last one.
was_shown diskProgress "*emessen …*" >/dev/null || was_shown diskProgress "Wird sortiert …" >/dev/null \
    || fail "no progress text of the measurement was shown"

# 2. The top level: the roots and "System & Sonstiges", the note on the film and the caption.
wait_for diskCaption >/dev/null || fail "no caption at the top level"
shot top-level
has_row "System & Sonstiges"
has_row Benutzerordner
has_row Programme
has_row Geteilt
expect_text diskNote/noteTitle "Größter Brocken: Holiday 2023.mov – 734 MB"
[[ "$(xdotool getwindowname "$window")" == "Macintosh HD" ]] || fail "the window is not titled after the page"

# 3. Benutzerordner › Library › Containers: Tidbit's container carries its name.
click_on diskRow_Benutzerordner
click_on diskRow_Library
click_on diskRow_Containers
expect_text "diskRow_io.tidbit.Tidbit/appBadge" Tidbit
object_line diskCaption >/dev/null && fail "the caption is still shown inside a folder"
object_line diskNote >/dev/null && fail "the note is still shown inside a folder"
shot containers

# 4. Back to Benutzerordner by its breadcrumb.
click_on crumb_0 Benutzerordner
wait_gone crumb_1 || fail "the breadcrumb did not go back"
wait_for diskRow_Library >/dev/null || fail "the home's list is not shown again"
shot breadcrumb-back

# 5. Programme: application bundles with their badge, revealed in the Finder.
click_on crumbTop
click_on diskRow_Programme
expect_text diskRow_Skyline/packageBadge Programm
expect_text diskRow_Tidbit/packageBadge Programm
shot applications
click_on diskRow_Skyline/finderButton
revealed() { events_log "$mac" | grep -q "$1"; }
eventually revealed $'\tworkspace\treveal\t/Applications/Skyline.app$' \
    || fail "the Finder was not asked to show Skyline"
shot finder

# 6. "Neu messen" from inside a folder measures again and returns to the top level.
click_on measureButton "Neu messen"
measured
wait_for diskCaption >/dev/null || fail "the new measurement did not return to the top level"
[[ "$(object_line crumbTop | cut -f6)" == 0 ]] || fail "the top breadcrumb is enabled at the top level"
shot measured-again

kill -0 "$sandbox" 2>/dev/null || fail "the program ended during the test"
stop_sandbox

# 7. WhatsApp's container holds the most: the note names the app and says where to clean up.
e2e_mac chat-container
e2e_program chat
click_on sidebarRow_disk
measured
expect_text diskNote/noteTitle "Größter Brocken: Daten von WhatsApp – 760 MB"
expect_text diskNote/noteText "Meist Fotos, Videos und Sprachnachrichten aus Chats. Aufräumen in WhatsApp: Einstellungen › Speicher und Daten › Speicher verwalten – dort siehst du die größten Chats und Dateien. Nicht im Finder löschen, sonst gehen Chats verloren."
shot chat-container

kill -0 "$sandbox" 2>/dev/null || fail "the program ended during the test"
stop_sandbox
# The tree is big; a failing run keeps it for a look.
chmod -R u+rwX "$mac" 2>/dev/null || true
rm -rf "$mac" "$mac".macsim-*
echo "screenshots: $shots"
