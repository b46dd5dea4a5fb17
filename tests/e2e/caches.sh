#!/usr/bin/env bash
# The caches page with the mouse, in the default sample Mac: the page scans by itself; the system
# caches are measured with the password (nothing behind another user's link is listed); a user
# cache, an app cache, a system cache, a simulator runtime and an unusable device are removed; the
# browser caches are cleaned while Chrome takes two seconds to quit, then again with Chrome
# refusing; and a measurement whose password is cancelled. A cache whose name goes beyond ASCII
# ("Übersetzer Cache") is listed and removed like the others. Screenshots land in
# build/screenshots/caches/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

exists() { in_mac "$mac" test -e "$1"; }
# Smaller than all but Tidbit's cache: the fourth row of its section.
translator="$home/Library/Caches/Übersetzer Cache"
prepare_mac() { in_mac "$mac" sh -c 'mkdir -p "$1" && head -c 8192 /dev/zero >"$1/Wörterbuch.db"' sh "$translator"; }
e2e_begin caches

# Brings the item into sight: where it is not, scrolls the list down from where it stands (the
# road mostly goes down the list), and once the list says it stands at its end, down from its top;
# the wheel flicks the list on for a moment, so each step waits until it has come to rest.
scroll_to() {
    local from
    in_sight() {
        local line h
        line=$(object_line "$1") && IFS=$'\t' read -r _ _ _ _ h _ <<<"$line" && ((h >= 14))
    }
    in_sight "$1" && return 0
    for from in here top; do
        if [[ $from == top ]]; then
            to_top cachesList 40 || return 1
        fi
        wheel_down_until cachesList 1 in_sight "$1" && return 0
    done
    fail "the list never showed $1: turned down from where it stood to its end, then from its top to its end ($(object_line "$1" || echo "no such row shown"))"
}
# For a hint that says otherwise: what the browser part shows and read before, and which browsers
# started, quit and run.
browser_state() {
    local button seen apps running
    button=$(object_line cleanBrowsersButton | cut -f6) || true
    seen=$(object_map .seen | awk -F'\t' '$1 ~ /browserHint$/ { printf "%s%s", n++ ? " | " : "", $2 }')
    apps=$(events_log "$mac" | awk -F'\t' '$2 == "app" && $4 ~ /Safari|Chrome/ { printf "%s%s %s", n++ ? ", " : "", $3, $4 }')
    running=$(in_mac "$mac" sh -c 'for p in /proc/[0-9]*; do readlink "$p/exe"; done' | grep -E 'Safari|Chrome' | tr '\n' ' ') || true
    echo "it reads '$1'; the clean button is $([[ $button == 1 ]] && echo enabled || echo "disabled: nothing ticked"); the hint read: $seen; the events: $apps; running: $running"
}
tick() { scroll_to "$1" && click_on "$1/checkBox" || fail "cannot tick $1"; }
dismiss() { click_on messageOkButton && wait_gone messageOkButton >/dev/null || fail "the notice did not close"; }

# 1. Opening the page scans by itself.
click_on sidebarRow_caches
OBJECT_WAIT=60 wait_for section_caches >/dev/null || fail "the automatic scan showed no caches"
wait_for checkButton "Neu prüfen" >/dev/null || fail "the check button did not change after the scan"
shot scanned

# 2. The system caches, measured with the password: the root-only cache appears; nothing behind
# the other user's link (anna's documents) is listed.
set_state "$mac" admin password given
scroll_to measureButton
click_on measureButton
shot measuring
OBJECT_WAIT=60 wait_for systemMeasuredText >/dev/null || fail "the measurement did not end"
shot measured
events_log "$mac" | grep $'\tosascript\tadmin\t' >/dev/null || fail "no password dialog for the measurement"
# Largest first: the allowed system folder, the root-only cache, then the plain ones; five rows.
measured=()
for row in 0 1 2 3 4; do
    scroll_to "row_system_$row"
    measured+=("$(text_of "row_system_$row/fileName")")
done
[[ "${measured[*]}" == "com.apple.coresymbolicationd com.apple.amsengagementd com.apple.iconservices.store com.apple.kernelcaches DiagnosticReports" ]] \
    || fail "the measured rows are: ${measured[*]}"
[[ -z "$(object_line row_system_5)" ]] || fail "the measurement listed more, such as what lies behind the other user's link"

# 3. One of each kind, removed after the confirmation; and the cache with the umlaut.
scroll_to row_caches_3
[[ "$(text_of row_caches_3/fileName)" == "Übersetzer Cache" ]] || fail "the cache named beyond ASCII is not listed"
tick row_caches_0
tick row_caches_3
tick row_appCaches_0
tick row_system_2
tick row_developer_5
tick row_developer_6
shot six-ticked
click_on trashBarButton || fail "the trash bar did not offer to remove"
wait_for confirmRemoveDialog >/dev/null || fail "no confirmation to remove"
shot confirm-remove
click_on confirmRemoveButton
runtime=/Library/Developer/CoreSimulator/Volumes/6A1F0C2E-7B3D-4C15-9E2A-1D4F6B8C0A17
device=$home/Library/Developer/CoreSimulator/Devices/E0A1B2C3-D4E5-4F60-8172-93A4B5C6D7E8
both_gone() { ! exists "$device" && ! exists /Library/Caches/com.apple.iconservices.store; }
eventually both_gone || true # the checks below say what stayed
sleep 1
shot removed
! exists "$home/Library/Caches/com.skylinesoft.Skyline" || fail "the user cache is still there"
exists "$home/.Trash/com.skylinesoft.Skyline" || fail "the user cache is not in the Trash"
! exists "$translator" || fail "the cache named beyond ASCII is still there"
exists "$home/.Trash/Übersetzer Cache/Wörterbuch.db" || fail "the cache named beyond ASCII is not in the Trash"
! exists "$home/Library/Containers/com.skylinesoft.Skyline/Data/Library/Caches/previews.db" || fail "the app cache was not emptied"
exists "$home/Library/Containers/com.skylinesoft.Skyline/Data/Library/Caches" || fail "the app cache folder itself went"
! exists /Library/Caches/com.apple.iconservices.store || fail "the system cache is still there"
! exists "$runtime" || fail "the runtime is still there"
! exists "$device" || fail "the unusable device is still there"
log=$(events_log "$mac")
grep -F $'\tsimctl\truntime-delete\t6A1F0C2E-7B3D-4C15-9E2A-1D4F6B8C0A17' <<<"$log" >/dev/null || fail "simctl deleted no runtime"
grep -F $'\tsimctl\tdelete\tE0A1B2C3-D4E5-4F60-8172-93A4B5C6D7E8' <<<"$log" >/dev/null || fail "simctl deleted no device"
simctl=$(in_mac "$mac" env DEVELOPER_DIR=/Applications/Xcode.app/Contents/Developer /usr/bin/xcrun simctl list devices -j)
! grep -F E0A1B2C3 <<<"$simctl" >/dev/null || fail "simctl still lists the deleted device"
exists "$home/Documents/Steuer/Belege 2023.pdf" || fail "anna's document behind the other user's link is gone"

# 4. The browser caches (ticked by default) while Chrome takes two seconds to quit.
set_state "$mac" quit com.google.Chrome "delay 2"
scroll_to cleanBrowsersButton
hint=$(text_of browserHint) || true
[[ "$hint" == "Laufende Browser werden dafür beendet." ]] || fail "the hint does not say the browsers quit: $(browser_state "$hint")"
click_on cleanBrowsersButton
wait_for confirmBrowserDialog >/dev/null || fail "no confirmation for the browser data"
shot confirm-browsers
click_on confirmBrowserButton
OBJECT_WAIT=30 wait_for messageOkButton >/dev/null || fail "no notice after cleaning the browser data"
shot browsers-cleaned
! exists "$home/Library/Caches/Google/Chrome" || fail "Chrome's cache is still there"
! exists "$home/Library/Caches/com.apple.Safari" || fail "Safari's cache is still there"
exists "$home/Library/Application Support/Google/Chrome/Default/History" || fail "Chrome's history went too"
exists "$home/.Trash/Chrome" || fail "Chrome's cache is not in the Trash"
dismiss

# 5. Chrome again, now refusing to quit: nothing moves and the notice names it.
start_in_mac "$mac" "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome" || fail "Chrome did not start"
set_state "$mac" quit com.google.Chrome refused
sleep 1
scroll_to browserRow_Chrome-history
click_on browserRow_Chrome-history/browserCheckBox || fail "cannot tick Chrome's history"
click_on cleanBrowsersButton
wait_for confirmBrowserDialog >/dev/null || fail "no confirmation for Chrome's history"
click_on confirmBrowserButton
OBJECT_WAIT=30 wait_for messageOkButton >/dev/null || fail "no notice about Chrome refusing"
shot chrome-refuses
grep -F "the browser Google Chrome did not quit" "$work/program.log" >/dev/null || fail "the program did not find Chrome running on"
exists "$home/Library/Application Support/Google/Chrome/Default/History" || fail "Chrome's history moved although Chrome runs"
dismiss

# 6. A new check, then a measurement whose password is cancelled: the notice, nothing measured.
clear_state "$mac" admin password
click_on checkButton "Neu prüfen"
OBJECT_WAIT=60 wait_for checkButton "Neu prüfen" >/dev/null || fail "the check did not end"
scroll_to measureButton
click_on measureButton
OBJECT_WAIT=30 wait_for messageOkButton >/dev/null || fail "no notice about the cancelled password"
shot password-cancelled
grep -F "the system caches were not measured" "$work/program.log" >/dev/null || fail "the measurement did not fail"
dismiss
object_line measureButton >/dev/null || fail "the measuring button is gone although nothing was measured"

kill -0 "$sandbox" 2>/dev/null || fail "the program ended during the test"
echo "screenshots: $shots"
# A passing road leaves no tree behind (2 GB); a failing one keeps it for a look.
end_session
trap - EXIT
chmod -R u+rwX "$mac" 2>/dev/null || true
rm -rf "$mac" "$mac".macsim-*
