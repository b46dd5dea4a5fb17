#!/usr/bin/env bash
# The overview in the default sample Mac, 500 GB of which 40 GB are free: the first showing fills
# the caches, Trash, protection and memory cards and the bar; "Jetzt scannen" runs the six steps
# with the password given, each row turning into its line; leaving and coming back shows the same
# run; every "Ansehen" and card leads to its page; in dark, a run without Full Disk Access, password,
# macOS check and web still ends, and says what failed. Screenshots land in build/screenshots/overview/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

prepare_mac() {
    set_state "$mac" volume total 500000000000
    set_state "$mac" volume important-available 40000000000
}
e2e_begin overview

title() { xdotool getwindowname "$window"; }
# disabled NAME: the item is shown and cannot be pressed.
disabled() { local line; line=$(object_line "$1") && [[ "$(cut -f6 <<<"$line")" == 0 ]]; }
# turns_disabled NAME: the item becomes disabled soon (a loaded machine handles a click late).
turns_disabled() {
    local end=$((SECONDS + $(scaled 20)))
    while ((SECONDS <= end)); do
        disabled "$1" && return 0
        sleep 0.1
    done
    return 1
}
# wait_text NAME REGEX [SECONDS]: waits until the item is shown with a text that matches (SECONDS
# scaled).
wait_text() {
    local end=$((SECONDS + $(scaled "${3:-60}")))
    while ((SECONDS <= end)); do
        [[ "$(text_of "$1" 2>/dev/null)" =~ $2 ]] && return 0
        sleep 0.2
    done
    echo "'$1' reads '$(text_of "$1" 2>/dev/null)', not /$2/" >&2
    return 1
}

# 1. The first showing: the refresh fills the cards and the bar; the disk is almost full.
[[ "$(title)" == "Übersicht" ]] || fail "the window is titled '$(title)', not after the overview"
[[ "$(text_of storageHint)" == "Dein Speicher ist fast voll."* ]] || fail "no full-disk hint"
[[ "$(text_of usedLine)" == "460 GB von 500 GB belegt" ]] || fail "the used line reads '$(text_of usedLine)'"
wait_text cachesCard/value "B$" || fail "the caches were not scanned"
screenshot "$window" "$shots/light-01-first-showing.png"
wheel_to_end overviewScroll || fail "the overview did not go down to its end"
wait_text trashCard/value "B$" || fail "the Trash was not measured"
[[ "$(text_of memoryCard/value)" =~ ^[0-9]+\ %$ ]] || fail "the memory card reads '$(text_of memoryCard/value)'"
screenshot "$window" "$shots/light-02-cards.png"
to_top overviewScroll 15 || fail "the overview did not go back to its top"

# 2. "Jetzt scannen" with the password given after 20 s: six rows with progress; the leftovers row
# waits for the password while the others end; then six lines and the stored date.
set_state "$mac" admin password given
set_state "$mac" admin delay 20
admin_events() { events_log "$mac" | grep -c $'\tosascript\tadmin\t' || true; }
before=$(admin_events)
click_on fullScanButton "Jetzt scannen" || fail "no scan button"
turns_disabled fullScanButton || fail "the scan button stays enabled during the run"
steps=(disk caches security speed updates duplicates)
# Every row is running or, the quick ones, already done; the leftovers row waits for the password.
wait_for fullScanStep_caches/stepProgress >/dev/null || fail "the leftovers row shows no progress"
for step in "${steps[@]}"; do
    object_line "fullScanStep_$step/stepProgress" >/dev/null || object_line "fullScanStep_$step/stepResult" >/dev/null \
        || fail "the $step row is neither running nor done"
done
screenshot "$window" "$shots/light-03-running.png"
for step in disk security speed updates duplicates; do
    OBJECT_WAIT=120 wait_for "fullScanStep_$step/stepResult" >/dev/null || fail "the $step row did not end"
done
object_line fullScanStep_caches/stepProgress >/dev/null || fail "the leftovers row ended before the password was given"
screenshot "$window" "$shots/light-04-waiting-for-the-password.png"
OBJECT_WAIT=120 wait_for fullScanStep_caches/stepResult >/dev/null || fail "the leftovers row did not end"
OBJECT_WAIT=30 wait_for fullScanButton "Erneut scannen" >/dev/null || fail "the run did not end"
[[ "$(text_of fullScanTitle)" == "Kompletter Scan" ]] || fail "the title reads '$(text_of fullScanTitle)'"
[[ "$(text_of fullScanSubtitle)" == Zuletzt* ]] || fail "the subtitle reads '$(text_of fullScanSubtitle)'"
in_mac "$mac" python3 -c 'import plistlib,sys,time; d=plistlib.load(open(sys.argv[1], "rb")); assert abs(d["KompletterScanDatum"] - time.time()) < 600' \
    /Users/anna/Library/Preferences/de.clearnook.Clearnook.plist 2>/dev/null || fail "the date of the run was not stored"
[[ $(($(admin_events) - before)) -eq 1 ]] || fail "the run asked for the password $(($(admin_events) - before)) times"
# The malware check ran: its row counts findings or says nothing stood out, with the protection score.
malware=$(text_of fullScanStep_security/stepResult)
[[ "$malware" == *"Schutz "*" von "* ]] || fail "the malware row reads '$malware'"
screenshot "$window" "$shots/light-05-done.png"

# 3. A second run; leaving the overview and coming back shows the same run, and no second one.
before=$(admin_events)
click_on fullScanButton "Erneut scannen"
wait_for fullScanStep_caches/stepProgress >/dev/null || fail "the second run did not start"
click_on sidebarRow_speed
wait_for speedView >/dev/null || fail "the speed page did not open"
click_on sidebarRow_overview
wait_for fullScanStep_caches/stepProgress >/dev/null || fail "coming back does not show the run"
disabled fullScanButton || fail "the scan button is enabled during the run"
OBJECT_WAIT=120 wait_for fullScanButton "Erneut scannen" >/dev/null || fail "the second run did not end"
[[ $(($(admin_events) - before)) -eq 1 ]] || fail "the second run asked for the password $(($(admin_events) - before)) times"

# 4. Each "Ansehen", card icon and card button opens its page; the duplicates page shows the scope
# the run searched.
declare -A titles=([disk]="Macintosh HD" [caches]="Caches & Protokolle" [security]="Malware-Check"
                   [speed]="Beschleunigen" [updates]="Updates" [duplicates]="Doppelte Dateien")
# The page's window title, or a page still without a view of its own: its header.
shows_page() { [[ "$(title)" == "$1" ]] || object_line headerValue "$1" >/dev/null; }
shown() { eventually shows_page "$1"; }
for step in disk caches security speed updates duplicates; do
    click_on sidebarRow_overview
    click_on "fullScanStep_$step/stepOpen" || fail "the $step row has no \"Ansehen\""
    shown "${titles[$step]}" || fail "\"Ansehen\" of $step opened '$(title)'"
    if [[ $step == duplicates ]]; then
        [[ "$(text_of duplicatesView/headerExplanation)" == *"auf der ganzen Festplatte „Macintosh HD“"* ]] \
            || fail "the duplicates page does not show the whole disk: '$(text_of duplicatesView/headerExplanation)'"
    fi
done
# reveal NAME: scrolls the overview down until the item is in view and the page stands still (a tap
# on a page that still glides is taken by the page).
reveal() { reveal_by_wheel "$1" overviewScroll 1; }
declare -A cards=([diskCard]="Macintosh HD" [cachesCard]="Caches & Protokolle" [largeFilesCard]="Große Dateien"
                  [trashCard]="Papierkorb" [photosCard]="Fotos" [contactsCard]="Kontakte"
                  [securityCard]="Malware-Check" [memoryCard]="Beschleunigen" [updatesCard]="Updates")
for card in "${!cards[@]}"; do
    for part in Icon Button; do
        click_on sidebarRow_overview
        reveal "$card$part" || fail "the $card's ${part,,} is not in view"
        click_on "$card$part"
        shown "${cards[$card]}" || fail "the $card's ${part,,} opened '$(title)'"
    done
done
stop_sandbox

# 5. The failure pass, in dark: without Full Disk Access (the Trash listable by nobody but the
# Finder), the password dialog cancelled, softwareupdate failing, the web stopped. Every row still
# ends; the updates line says macOS could not be checked; the caches page shows its "Hinweis".
set_state "$mac" appearance style dark
set_state "$mac" admin password cancel
set_state "$mac" admin delay 0
set_state "$mac" softwareupdate list fail
in_mac "$mac" chmod 0300 /Users/anna/.Trash
e2e_program dark
# The web writes its port when the sandbox starts; without it every request fails at once.
clear_state "$mac" network https-proxy
screenshot "$window" "$shots/dark-01-first-showing.png"
click_on fullScanButton "Erneut scannen" || fail "no scan button"
for step in "${steps[@]}"; do
    OBJECT_WAIT=120 wait_for "fullScanStep_$step/stepResult" >/dev/null || fail "the $step row did not end without access"
done
OBJECT_WAIT=30 wait_for fullScanButton "Erneut scannen" >/dev/null || fail "the failing run did not end"
[[ "$(text_of fullScanStep_updates/stepResult)" == "macOS konnte nicht geprüft werden" ]] \
    || fail "with softwareupdate failing the updates row reads '$(text_of fullScanStep_updates/stepResult)'"
screenshot "$window" "$shots/dark-02-failures.png"
click_on fullScanStep_caches/stepOpen
shown "Caches & Protokolle" || fail "\"Ansehen\" of the leftovers opened '$(title)'"
wait_for messageAlert >/dev/null || fail "the caches page shows no \"Hinweis\" after the failing run"
# The map follows the items; the picture may lag a frame behind on a busy software renderer.
sleep 1
screenshot "$window" "$shots/dark-03-caches-notice.png"
click_on messageOkButton
# Only the web stopped, and no macOS update: the applications could not be asked, yet the line
# reads "Alles aktuell", so the difference to the failed macOS check stays visible.
set_state "$mac" softwareupdate list none
click_on sidebarRow_overview
click_on fullScanButton "Erneut scannen"
OBJECT_WAIT=120 wait_for fullScanButton "Erneut scannen" >/dev/null || fail "the offline run did not end"
[[ "$(text_of fullScanStep_updates/stepResult)" == "Alles aktuell" ]] \
    || fail "offline with no macOS update the updates row reads '$(text_of fullScanStep_updates/stepResult)'"
screenshot "$window" "$shots/dark-04-offline.png"
in_mac "$mac" chmod 0700 /Users/anna/.Trash
echo "overview: all steps passed; screenshots in $shots"
