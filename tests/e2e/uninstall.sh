#!/usr/bin/env bash
# The uninstaller's road with the mouse, in the default sample Mac with Skyline's receipts, group
# containers and look-alikes, Tidbit's container as a Mac makes it, and a root-owned App Store
# application: search and order; Skyline with its helper running and its logs unticked into the
# Trash behind the password; Tidbit for good without a password; the App Store application with
# the password cancelled; Notes ignoring the quit request; "Neu suchen" with a selection; the
# window closed while a removal waits for Notes to quit, and the next start saying what was not done.
# The disk page, measured before, follows Skyline's removal and the Trash's emptying.
# Screenshots land in build/screenshots/uninstall/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

library=$home/Library
prepare_mac() {
    # The App Store application, signed by its developer on the host (a receipt alone makes none).
    local store="$work/store/Kalender Pro.app/Contents"
    rm -rf "$work/store"
    mkdir -p "$store/MacOS"
    printf "<plist><dict><key>CFBundleIdentifier</key><string>com.example.kalenderpro</string><key>CFBundleExecutable</key><string>Kalender Pro</string><key>CFBundleShortVersionString</key><string>3.1</string></dict></plist>\n" >"$store/Info.plist"
    # The stand-in application every sample bundle runs, from the build: the tree is not read here.
    cp "$build/macsim/bin/macsim-app" "$store/MacOS/Kalender Pro"
    "$build/macsim/bin/macsim-codesign" sign --developer "Kalender Werk GmbH" --team KW3CAL2024 "${store%/Contents}" >/dev/null
    # What an installer leaves as root: Skyline's two receipts beside a look-alike's and Apple's, and
    # the App Store application.
    in_mac_root "$mac" sh -c '
        set -e
        mkdir -p /private/var/db/receipts
        for id in com.skylinesoft.Skyline.pkg com.skylinesoft.Skyline.helper.pkg com.skylinesoft.SkylinePro.pkg com.apple.pkg.Core; do
            printf "<plist><dict><key>PackageIdentifier</key><string>%s</string><key>InstallPrefixPath</key><string>/</string></dict></plist>\n" "$id" \
                >"/private/var/db/receipts/$id.plist"
            printf "Applications/X.app\n" >"/private/var/db/receipts/$id.bom"
        done
        cp -R "$1" /Applications/
        app="/Applications/Kalender Pro.app/Contents"
        mkdir -p "$app/_MASReceipt"
        printf receipt >"$app/_MASReceipt/receipt"' sh "/opt/clearnook/${work#"$checkout"/}/store/Kalender Pro.app"
    # Hers: Skyline's group container under its team, look-alikes that must stay (one under another
    # team), the App Store application's empty container shell, Tidbit's container as a Mac makes it.
    in_mac "$mac" sh -c '
        set -e
        cd "$HOME/Library"
        mkdir -p "Group Containers/AB12CD34EF.com.skylinesoft.Skyline/Library" "Group Containers/group.com.skylinesoft.Skyline.shared" \
            "Group Containers/8X2K4L9Q3Z.com.skylinesoft.Skyline" "Application Support/Skyline Backup" Containers/com.example.kalenderpro
        printf x >"Group Containers/AB12CD34EF.com.skylinesoft.Skyline/Library/shared.db"
        printf x >"Group Containers/8X2K4L9Q3Z.com.skylinesoft.Skyline/keep"
        printf x >"Group Containers/group.com.skylinesoft.Skyline.shared/keep"
        printf x >"Application Support/Skyline Backup/keep"
        printf x >Preferences/com.skylinesoft.SkylinePro.plist
        printf x >Containers/com.example.kalenderpro/.com.apple.containermanagerd.metadata.plist
        printf x >Containers/io.tidbit.Tidbit/.com.apple.containermanagerd.metadata.plist
        ln -s ../../../../Documents Containers/io.tidbit.Tidbit/Data/Documents
        ln -s ../../../../Downloads Containers/io.tidbit.Tidbit/Data/Downloads'
}
e2e_begin uninstall

exists() { in_mac "$mac" test -e "$1" || in_mac "$mac" test -L "$1"; }
present() { exists "$1" || fail "$1 is gone"; }
absent() { ! exists "$1" || fail "$1 is still there"; }
top_of() { local line; line=$(wait_for "$1") || return 1; cut -f3 <<<"$line"; }
# Selects the application NAME through the search, once the list shows only what matches.
select_app() {
    type_into searchField "$1"
    wait_gone appRow_Xcode || fail "the search for $1 did not filter the list"
    sleep 0.5
    click_on "appRow_$1" || fail "$1 is not listed"
    wait_for detailName "$1" >/dev/null || fail "$1 was not selected"
}
choose() { click_on "$1" && click_on pickerEntry "$2" || fail "the picker $1 has no row '$2'"; }
admin_prompts() { events_log "$mac" | grep -c $'\tosascript\tadmin\t' || true; }
alert_text() { OBJECT_WAIT=60 wait_for messageOkButton >/dev/null || fail "no alert"; text_of uninstallMessageText; }
dismiss() { click_on messageOkButton && wait_gone messageOkButton; }
# Scrolls the detail pane down until NAME is shown.
reveal() { reveal_by_wheel "$1" uninstallDetailScroll; }
uninstall() { reveal uninstallButton && click_on uninstallButton && wait_for "$1" >/dev/null && shot "confirm-$2" && click_on "$1"; }

# 0. The disk measured first: below, its page follows the removals without a new measurement.
click_on sidebarRow_disk
OBJECT_WAIT=180 wait_for measureButton "Neu messen" >/dev/null || fail "the disk measurement did not end"
click_on diskRow_Programme
wait_for diskRow_Skyline >/dev/null || fail "Skyline is not among the applications measured"
shot disk-before

# 1. The list, a search and the order by name.
click_on sidebarRow_uninstall
OBJECT_WAIT=60 wait_for appRow_Skyline >/dev/null || fail "Skyline is not listed"
shot list
type_into searchField "TID"
wait_for appRow_Tidbit >/dev/null || fail "the search lost Tidbit"
wait_gone appRow_Skyline || fail "the search kept Skyline"
shot search
xdotool key ctrl+a BackSpace
wait_for appRow_Skyline >/dev/null || fail "clearing the search did not bring Skyline back"
choose sortPicker "Name"
calculator=$(top_of appRow_Calculator) chrome=$(top_of "appRow_Chrome Updater") fotolabor=$(top_of appRow_Fotolabor) \
    || fail "the first rows by name are not shown"
((calculator < chrome && chrome < fotolabor)) || fail "the order by name is not Calculator, Chrome Updater, Fotolabor"
shot by-name
choose sortPicker "Größe"

# 2. Skyline with its helper running, its logs left unticked, into the Trash with the password.
sleep 0.5
click_on appRow_Skyline
wait_for detailName Skyline >/dev/null || fail "Skyline was not selected"
wait_for runningBadge >/dev/null || fail "Skyline's running helper is not shown"
# Its logs are found by the application's name alone: offered, but not ticked.
OBJECT_WAIT=60 wait_for partRow_Protokolle_Skyline/partCheck >/dev/null || fail "Skyline's logs are not offered"
shot skyline
set_state "$mac" admin password given
uninstall uninstallToTrash skyline
text=$(alert_text)
[[ "$text" == "Skyline ist samt "*" Resten im Papierkorb ("* ]] || fail "Skyline's alert reads '$text'"
shot skyline-done
dismiss
event $'\tapp\tquit\tcom.skylinesoft.Skyline.Helper'
event $'\tlaunchctl\tbootout\tsystem/com.skylinesoft.Skyline.helper\t0'
event $'\tlaunchctl\tbootout\tgui/501/com.skylinesoft.Skyline.updater\t0'
pkgs=$(in_mac "$mac" /usr/sbin/pkgutil --pkgs)
grep -q '^com.skylinesoft.Skyline' <<<"$(grep -v SkylinePro <<<"$pkgs")" && fail "Skyline's receipts are still known: $pkgs"
grep -qx com.skylinesoft.SkylinePro.pkg <<<"$pkgs" || fail "the look-alike's receipt went"
grep -qx com.apple.pkg.Core <<<"$pkgs" || fail "Apple's receipt went"
absent /Applications/Skyline.app
absent "$library/Group Containers/AB12CD34EF.com.skylinesoft.Skyline"
absent /Library/LaunchDaemons/com.skylinesoft.Skyline.helper.plist
present "$library/Logs/Skyline/skyline.log"
for keep in "Group Containers/group.com.skylinesoft.Skyline.shared/keep" "Group Containers/8X2K4L9Q3Z.com.skylinesoft.Skyline/keep" \
    "Application Support/Skyline Backup/keep" \
    Preferences/com.skylinesoft.SkylinePro.plist; do
    present "$library/$keep"
done
wait_gone appRow_Skyline || fail "Skyline is still listed"
# The disk page lets Skyline go, which root's script moved into the Trash under another name.
click_on sidebarRow_disk
click_on diskRow_Programme
wait_for diskRow_Tidbit >/dev/null || fail "the applications' list is not shown"
object_line diskRow_Skyline >/dev/null && fail "the disk page still lists Skyline"
shot disk-after-uninstall
click_on crumbTop
click_on diskRow_Benutzerordner
wait_for diskRow_.Trash >/dev/null || fail "the home lists no Trash, which holds Skyline now"
click_on sidebarRow_uninstall

# 3. Tidbit for good, without a password; the container keeps its metadata and the documents stay.
prompts=$(admin_prompts)
select_app Tidbit
OBJECT_WAIT=60 wait_for partRow_App-Container_io.tidbit.Tidbit >/dev/null || fail "Tidbit's container is not offered"
uninstall uninstallPermanently tidbit
text=$(alert_text)
[[ "$text" == "Tidbit ist restlos deinstalliert – samt "* ]] || fail "Tidbit's alert reads '$text'"
dismiss
[[ "$(admin_prompts)" == "$prompts" ]] || fail "Tidbit's removal asked for the password"
absent /Applications/Tidbit.app
present "$home/Documents/Budget 2024.csv"
present "$home/Downloads/invoice-0423.pdf"
present "$library/Containers/io.tidbit.Tidbit/.com.apple.containermanagerd.metadata.plist"
absent "$library/Containers/io.tidbit.Tidbit/Data"

# 4. The App Store application, the password cancelled: the alert says why, naming what stays.
set_state "$mac" admin password cancel
select_app "Kalender Pro"
wait_for appStoreBadge >/dev/null || fail "no App Store badge"
uninstall uninstallToTrash app-store
text=$(alert_text)
[[ "$text" == "Ohne Admin-Passwort konnte Clearnook Kalender Pro nicht entfernen." ]] \
    || fail "the cancelled password reads '$text'"
shot app-store-cancelled
dismiss
present "/Applications/Kalender Pro.app/Contents/_MASReceipt/receipt"

# The Trash emptied through the Finder: the disk page's home no longer lists it.
click_on sidebarRow_trash
click_on emptyTrashButton
click_on confirmEmptyButton
trash_empty() { [[ -z "$(in_mac "$mac" ls -A "$home/.Trash")" ]]; }
eventually trash_empty || fail "the Trash was not emptied"
click_on sidebarRow_disk
click_on diskRow_Benutzerordner
wait_for diskRow_Library >/dev/null || fail "the home's list is not shown"
object_line diskRow_.Trash >/dev/null && fail "the disk page still lists the emptied Trash"
shot disk-after-emptying
click_on sidebarRow_uninstall

# 5. Notes ignores the quit request: after the checks the alert says so, and nothing changed.
set_state "$mac" quit com.apple.Notes ignore
select_app Notes
wait_for runningBadge >/dev/null || fail "Notes is not shown running"
snapshot() { in_mac "$mac" sh -c 'find /Applications/Notes.app "$1/Containers" "$1/Group Containers" "$1/Preferences" -newer "$2" -o -print | sort' sh "$library" /private/var/macsim/marker | md5sum; }
before=$(snapshot)
uninstall uninstallToTrash notes
text=$(alert_text)
[[ "$text" == "Notes lässt sich nicht beenden. "* ]] || fail "the quit refusal reads '$text'"
shot notes-ignores
dismiss
[[ "$before" == "$(snapshot)" ]] || fail "the tree changed although Notes did not quit"

# 6. "Neu suchen" with Notes selected: the list is read again and its parts searched anew.
click_on rescanButton
wait_for rescanButton >/dev/null || fail "the rescan did not end"
wait_gone searchingLeftovers || fail "the parts of the selection were not searched again"
wait_for detailName "Notes" >/dev/null || fail "the selection was lost"
shot rescanned

# 7. The window closed while the removal waits for Notes to quit (it takes longer than the removal
# waits): the program ends once the removal has given up, Notes stays, and the next start says what
# was not done. Closed right after the click that started the removal, which from then on holds the
# program's end: the removal waits only 5 s, less than a busy machine may take to show its wait and
# let the road close the window; the close comes after the click, as the display delivers them.
set_state "$mac" quit com.apple.Notes "delay $(scaled 8)"
uninstall uninstallToTrash notes-closing
python3 "$checkout/scripts/lib/x11.py" close "$window"
for ((i = 0; i < $(scaled 30) * 10; i++)); do
    kill -0 "$sandbox" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$sandbox" 2>/dev/null && fail "closing the window during the removal did not end the program"
wait "$sandbox" || true
sandbox=
present /Applications/Notes.app
e2e_program again
OBJECT_WAIT=60 wait_for leftUndoneOk >/dev/null || fail "the next start did not say what was not done"
text=$(text_of leftUndoneText)
[[ "$text" == "Beim letzten Beenden blieb etwas unerledigt:"*"Notes lässt sich nicht beenden. "* ]] \
    || fail "the next start said '$text'"
shot next-start
click_on leftUndoneOk
wait_gone leftUndoneOk || fail "the note did not close"
echo "uninstall: all steps passed; screenshots in $shots"
