#!/usr/bin/env bash
# The updates page with the mouse, in the default sample Mac over real HTTPS to its stand-in web:
# the empty view; "Suchen" and the busy view; the rows while softwareupdate is held, then both macOS
# updates; each button's target; the web log (the exact lookups, no unencrypted feed, no feed of an
# App Store application); again with softwareupdate failing, and with the web gone. Screenshots land
# in build/screenshots/updates/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

# softwareupdate answers only after the application results are shown; one lookup is slow enough
# to see the busy view.
lookup="/private/var/macsim/web/itunes.apple.com/lookup?bundleId=de.lichtwerk.NotizblockPro&entity=macSoftware&country=de"
prepare_mac() {
    set_state "$mac" softwareupdate list "delay 8"
    echo "delay 3" | put_file "$mac" "$lookup.how"
}
e2e_begin updates

enabled() { [[ "$(object_line "$1" | cut -f6)" == 1 ]]; }

# 1. Before any check: the empty view.
click_on sidebarRow_updates
wait_for updatesEmpty >/dev/null || fail "the empty view is not shown"
[[ "$(text_of updatesHeader/headerValue)" == "Updates" ]] || echo "note: header value $(text_of updatesHeader/headerValue)"
shot empty

# 2. "Suchen": the busy view while the applications are checked.
lines_before=$(events_log "$mac" | wc -l)
click_on checkUpdatesButton "Suchen"
wait_for updatesScanning >/dev/null || fail "the busy view is not shown"
shot busy

# 3. The rows, while softwareupdate is still held.
OBJECT_WAIT=60 wait_for appUpdate_Fotolabor >/dev/null || fail "no row for Fotolabor"
[[ "$(text_of macosTitle)" == "Wird bei Apple geprüft …" ]] || fail "the macOS card is not busy"
! enabled checkUpdatesButton || fail "the check button is enabled while macOS is checked"
[[ "$(text_of appUpdate_Fotolabor/versions)" == "3.1.0 → 3.2" ]] || fail "Fotolabor shows $(text_of appUpdate_Fotolabor/versions)"
[[ "$(text_of appUpdate_Skyline/versions)" == "2.3.1 → 2.4.0" ]] || fail "Skyline shows $(text_of appUpdate_Skyline/versions)"
[[ "$(text_of "appUpdate_Quick Rename/versions")" == "0.9 → 12" ]] || fail "Quick Rename's build is not offered"
[[ "$(text_of appUpdate_Skyline/sourceBadge)" == "Vom Hersteller" ]] || fail "Skyline's badge"
[[ "$(text_of appUpdate_Fotolabor/sourceBadge)" == "App Store" ]] || fail "Fotolabor's badge"
for absent in "Notizblock Pro" Wortspiel "Markdown Studio" Wolkenblick Tidbit; do
    [[ -z "$(object_line "appUpdate_$absent")" ]] || fail "$absent has a row"
done
[[ "$(text_of notEverythingNote)" == 7\ Programme\ wurden\ geprüft.* ]] \
    || fail "the count reads '$(text_of notEverythingNote)'"
shot rows-macos-pending

# 4. Both macOS updates, one with a restart.
OBJECT_WAIT=30 wait_for "systemUpdate_macOS Sonoma 14.5" >/dev/null || fail "no macOS update"
wait_for "systemUpdate_Safari 17.5" >/dev/null || fail "no Safari update"
wait_for checkUpdatesButton "Neu suchen" >/dev/null || fail "the check button stays off"
[[ "$(text_of updatesHeader/headerValue)" == "5" ]] || fail "the header counts $(text_of updatesHeader/headerValue)"
shot all-updates

# 5. Each button's target.
click_on appUpdate_Fotolabor/openUpdateButton
event $'\tworkspace\topen-url\tmacappstore://apps.apple.com/app/id1488312907\n'
click_on appUpdate_Skyline/openUpdateButton
event $'\tworkspace\topen-application\tcom.skylinesoft.Skyline\t/Applications/Skyline.app\n'
click_on softwareUpdateButton
event $'\tworkspace\topen-url\tx-apple.systempreferences:com.apple.Software-Update-Settings.extension\n'
click_on appStoreButton
event $'\tworkspace\topen-url\tmacappstore://showupdatespage\n'

# 6. What went over the web: the exact lookups, no unencrypted feed, no feed of an App Store app.
gets=$(events_log "$mac" | tail -n +"$((lines_before + 1))" | awk -F'\t' '$2 == "web" && $3 == "get" { print $4 }' | sort)
expected=$(printf '%s\n' \
    "https://itunes.apple.com/lookup?bundleId=de.lichtwerk.Fotolabor&entity=macSoftware&country=de" \
    "https://itunes.apple.com/lookup?bundleId=de.lichtwerk.NotizblockPro&entity=macSoftware&country=de" \
    "https://itunes.apple.com/lookup?bundleId=de.lichtwerk.Wortspiel&entity=macSoftware&country=de" \
    "https://itunes.apple.com/lookup?bundleId=io.markdownstudio.MarkdownStudio&entity=macSoftware&country=de" \
    "https://quickrename.net/appcast.xml" \
    "https://updates.skylinesoft.com/skyline/appcast.xml" \
    "https://updates.wolkenblick.de/appcast.xml" | sort)
[[ "$gets" == "$expected" ]] || fail "the web was asked for: $gets"

# 7. softwareupdate failing.
set_state "$mac" softwareupdate list fail
click_on checkUpdatesButton "Neu suchen"
OBJECT_WAIT=60 wait_for macosTitle "Konnte nicht geprüft werden" >/dev/null || fail "the failed macOS check is not shown"
wait_for checkUpdatesButton "Neu suchen" >/dev/null || fail "the check did not end"
shot macos-failed

# 8. The web gone: nothing could be checked, and the page says so.
clear_state "$mac" network https-proxy
set_state "$mac" softwareupdate list none
click_on checkUpdatesButton "Neu suchen"
OBJECT_WAIT=60 wait_for allCurrentNote >/dev/null || fail "no note after the offline check"
[[ "$(text_of allCurrentNote)" == "0 Programme geprüft." ]] || fail "offline the note reads '$(text_of allCurrentNote)'"
wait_for macosTitle "macOS ist aktuell" >/dev/null || fail "macOS is not up to date"
[[ "$(text_of macosDetail)" == "Version 14.4.1 (Build 23E224)" ]] || fail "the system's version reads '$(text_of macosDetail)'"
shot offline
echo "updates: all steps passed; screenshots in $shots"
