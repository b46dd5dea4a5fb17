#!/usr/bin/env bash
# The photo road with the mouse and keyboard, in the default sample Mac (Europe/Berlin): access
# granted from the prompt, the scan's progress and cards (a HEIC of the general brand "mif1" among
# the similar shots, a video filmed upright among the videos); the duplicates preselected and deleted
# after the library's question (Return); the similar shots kept on Escape; every screenshot
# deleted; a video played, marked in its sheet, the damaged one's message; a failing library's
# "Hinweis"; a limited and a refused library. Screenshots land in build/screenshots/photos/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

library="$home/Pictures/Fotos-Mediathek.photoslibrary"
# The sample's identifiers: numbered in the order of its database rows.
id() { printf '%08X-5A3E-4C1D-9B7F-%012X/L0/001' "$1" "$1"; }
trashed_files() {
    in_mac "$mac" python3 -c 'import sqlite3,sys; db=sqlite3.connect(sys.argv[1]); print("|".join(sorted(r[0] for r in db.execute("SELECT file FROM resources JOIN assets ON asset = identifier WHERE trashed IS NOT NULL"))))' \
        "$library/database/Photos.sqlite"
}
prepare_mac() { before=$(trashed_files); }
e2e_begin photos -- --env TZ=Europe/Berlin

# A link, and the pushed page once its slide-in has ended (a sliding stack takes no clicks).
open_page() { click_on "$1" && wait_for "$2" >/dev/null && sleep 0.6; }
back() { click_on backButton && sleep 0.6; }
# The library's question: the count in its title, then a key.
answer() {
    wait_for photosDeleteDialog >/dev/null || fail "the library did not ask"
    local expected="diese $1 Objekte"
    [[ "$1" == 1 ]] && expected="dieses Objekt"
    [[ "$(text_of photosDeleteTitle)" == *"$expected"* ]] || fail "the question does not name $1: $(text_of photosDeleteTitle)"
    # Until the user has answered, the bar is as it was: it deletes only once allowed.
    [[ "$(text_of deleteBarLabel)" == "$1 löschen" ]] || fail "the bar changed before the answer: $(text_of deleteBarLabel)"
    shot "question-$2"
    xdotool key --window "$window" "$2"
    wait_gone photosDeleteConfirm || fail "the library's question stayed"
}

# 1. The prompt; access; the progress; the cards with the sample's figures.
click_on sidebarRow_photos
wait_for photosPrompt >/dev/null || fail "no access prompt"
shot prompt
click_on photosAccessButton
wait_for photosContent >/dev/null || fail "access did not show the library"
event $'\tphotos\taccess\tauthorized'
[[ "$(text_of photoCount)" == "31" && "$(text_of photoCountLine)" == "Fotos · 6 Videos" ]] \
    || fail "the counts read $(text_of photoCount) $(text_of photoCountLine)"
# Slow pictures, so that the scan can be seen.
set_state "$mac" photos image-delay 1500
click_on photosScanButton
wait_for photosProgress >/dev/null || fail "no progress while scanning"
[[ "$(cut -f6,7 <<<"$(object_line photosScanButton)")" == $'0\tFotos werden verglichen …' ]] \
    || fail "the scan button is not disabled, saying it compares"
shot scanning
clear_state "$mac" photos image-delay
OBJECT_WAIT=120 wait_for photosCards >/dev/null || fail "the scan showed no cards"
# The progress bar fades out and only then leaves the layout, which moves the cards up: a link
# drawn before that is clicked where it no longer is.
wait_gone photosProgress || fail "the progress bar stayed after the scan"
[[ "$(text_of duplicatesCard/value)" == "2" ]] || fail "duplicates: $(text_of duplicatesCard/value)"
# The fourth: IMG_0030.HEIC with a shot whose file names only the general brand "mif1".
[[ "$(text_of similarCard/value)" == "4" ]] || fail "similar: $(text_of similarCard/value)"
[[ "$(text_of screenshotsCard/detail)" == "4 Bildschirmfotos" ]] || fail "screenshots: $(text_of screenshotsCard/detail)"
[[ "$(text_of videosCard/detail)" == "6 Videos, größte zuerst" ]] || fail "videos: $(text_of videosCard/detail)"
shot cards

# 2. Duplicates: every copy but the keeper marked; Return deletes exactly those, files stay.
open_page duplicatesLink photoTile_1_3 || fail "the duplicate groups are not shown"
[[ "$(text_of deleteBarLabel)" == "4 löschen" ]] || fail "the duplicates are not preselected: $(text_of deleteBarLabel)"
shot duplicates
click_on deleteBarButton
answer "4" Return
wait_for photosEmptyState >/dev/null || fail "the duplicate groups stayed"
event $'\tphotos\tdelete\tdeleted\t'"$(id 10)"$'\t'"$(id 8)"$'\t'"$(id 9)"$'\t'"$(id 12)"$'\n'
now=$(trashed_files)
[[ "$now" == "$(printf '%s\n' "$before" "originals/IMG_0006 Kopie 2.JPG" "originals/IMG_0006 Kopie.JPG" \
    "originals/IMG_0006 ohne Größe.JPG" "originals/IMG_0007.JPG" | grep -v '^$' | LC_ALL=C sort | paste -sd '|')" ]] \
    || fail "trashed: $now"
in_mac "$mac" test -f "$library/originals/IMG_0006 Kopie.JPG" || fail "a deleted photo's file went"
shot duplicates-deleted
back

# 3. Similar shots: Escape keeps the marks.
open_page similarLink photoTile_3_4 || fail "the burst is not shown"
shot similar
click_on photoTile_3_4
[[ "$(text_of deleteBarLabel)" == "1 löschen" ]] || fail "the mark was not set"
click_on deleteBarButton
answer "1" Escape
event $'\tphotos\tdelete\tdeclined\t'
[[ "$(text_of deleteBarLabel)" == "1 löschen" ]] || fail "Escape dropped the marks"
shot similar-kept
back

# 4. Screenshots: all, allowed, empty.
open_page screenshotsLink screenshotTile_3 || fail "the screenshots are not shown"
click_on selectAllButton
[[ "$(text_of deleteBarLabel)" == "4 löschen" ]] || fail "not all screenshots marked"
shot screenshots
click_on deleteBarButton
answer "4" Return
wait_for photosEmptyState >/dev/null || fail "the screenshots stayed"
shot screenshots-deleted
back

# 5. Videos: one plays (its frame is not black), a mark set in the sheet, the damaged one's message.
open_page videosLink videoRow_5 || fail "the videos are not listed"
shot videos
click_on videoRow_0/playButton
wait_for videoOutput >/dev/null || fail "the video did not load"
sleep 2
shot playing
# The middle of the player area, in the window's screenshot (the map's coordinates are the
# screen's): not black.
read -r wx wy < <(xdotool getwindowgeometry "$window" | awk '/Position:/ { split($2, p, ","); print p[1], p[2] }')
IFS=$'\t' read -r _ px py pw ph _ <<<"$(object_line playerArea)"
mean=$(convert "$shots/$(printf %02d $step)-playing.png" -crop "$((pw / 2))x$((ph / 2))+$((px - wx + pw / 4))+$((py - wy + ph / 4))" \
    -colorspace Gray -format '%[fx:int(255 * mean)]' info:)
((mean > 20)) || fail "the playing frame is black (mean grey $mean)"
click_on previewMark
[[ "$(text_of previewMark)" == "Nicht löschen" ]] || fail "the sheet's mark did not change"
click_on previewDone
wait_gone previewMark
[[ "$(text_of deleteBarLabel)" == "1 löschen" ]] || fail "the sheet's mark is not on the page"
click_on videoRow_5/playButton
wait_for previewFailedText >/dev/null || fail "the damaged video gave no message"
[[ "$(text_of previewFailedText)" == "Das Video lässt sich gerade nicht laden." ]] || fail "the damaged video's message"
shot damaged
xdotool key --window "$window" Escape
wait_gone previewMark

# 6. The library fails: "Hinweis" over the videos page; the mark stays.
set_state "$mac" photos delete "error -1"
click_on deleteBarButton
wait_for messageOkButton >/dev/null || fail "no alert for the failed deletion"
shot alert
click_on messageOkButton
wait_gone messageOkButton
[[ "$(text_of deleteBarLabel)" == "1 löschen" ]] || fail "the failed deletion dropped the mark"
clear_state "$mac" photos delete
back

# 7. Limited: the subtitle and the selection's counts; then refused, and its settings link.
set_state "$mac" photos limited-selection "$(id 1) $(id 2) $(id 3)"
set_state "$mac" photos authorization limited
click_on photosScanButton
OBJECT_WAIT=60 wait_for photosSubtitle "Du hast nur ausgewählte Fotos freigegeben. Clearnook sieht deshalb nur diese." >/dev/null \
    || fail "no limited subtitle"
[[ "$(text_of photoCount)" == "3" && "$(text_of photoCountLine)" == "Fotos · 0 Videos" ]] \
    || fail "limited counts read $(text_of photoCount) $(text_of photoCountLine)"
# The library's answer changes only once this scan has ended: one still running would read it.
wait_gone photosProgress || fail "the limited scan did not end"
shot limited
set_state "$mac" photos authorization denied
wait_for photosScanButton >/dev/null
click_on photosScanButton
wait_for photosDenied >/dev/null || fail "no refused card"
shot denied
click_on photosSettingsButton
event $'\tworkspace\topen-url\tx-apple.systempreferences:com.apple.preference.security?Privacy_Photos'
echo "photos: all steps passed; screenshots in $shots"
