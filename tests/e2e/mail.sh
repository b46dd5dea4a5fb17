#!/usr/bin/env bash
# The mail road with the mouse, in the default sample Mac: the empty state; "Prüfen" starts Mail
# and lists the large messages (the forging subject one row); "ab 2 MB" and "Neu prüfen"; an inbox
# and a sent message ticked and moved into Mail's trash (rows gone, trash 6, both files in Deleted
# Messages); "Werbung" emptied (0 and 18); "Mail öffnen"; Automation refused (alert, list kept);
# then the Mail folder closed as without Full Disk Access ("Geschützt", "Einstellungen …" opens the
# pane).
# Screenshots land in build/screenshots/mail/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

store=$home/Library/Mail/V10
# reveal NAME: scrolls the results from their top until the row is shown clear of the selection
# bar's place at the bottom.
reveal() {
    to_top mailResults 30 && wheel_down_until mailResults 2 clear_of_bar "$1" || {
        echo "no row '$1' came into view" >&2
        return 1
    }
}
clear_of_bar() {
    local list row ly lh ry rh
    list=$(wait_for mailResults) && row=$(object_line "$1") || return 1
    IFS=$'\t' read -r _ _ ly _ lh _ <<<"$list"
    IFS=$'\t' read -r _ _ ry _ rh _ <<<"$row"
    ((ry + rh < ly + lh - 120))
}
rows() { awk -F'\t' '$1 ~ /\/mailRow_[a-z]+\|[0-9]+$/ { sub(/.*\/mailRow_/, "", $1); print $1 }' <<<"$(object_map)" | sort | paste -sd ' '; }

e2e_begin mail

# 1. Before the first scan: the empty state and the tip.
click_on sidebarRow_mail
wait_for mailEmptyState >/dev/null || fail "no empty state"
[[ "$(text_of mailScanButton)" == "Prüfen" ]] || fail "the button is not \"Prüfen\""
shot empty

# 2. "Prüfen": Mail starts, the large messages are listed; the forging subject is one row.
click_on mailScanButton
OBJECT_WAIT=90 wait_for junkCard/junkCount "12" >/dev/null || fail "the scan counted no junk"
wait_for "mailRow_inbox|1001" >/dev/null || fail "the scan listed nothing"
event $'\tapp\tstarted\tcom.apple.mail'
[[ "$(text_of mailHeader/headerValue)" =~ GB|MB ]] || fail "the header shows no total"
shot scanned
reveal "mailRow_inbox|1006" || fail "the forging message is not listed"
shot forging-row
[[ -z "$(object_line "mailRow_inbox|9001")" ]] || fail "the forged line became a row"

# 3. "ab 2 MB", "Neu prüfen": the three small ones join.
click_on mailFloorPicker && click_on pickerEntry "ab 2 MB" || fail "no floor picker"
click_on mailScanButton
OBJECT_WAIT=60 wait_for mailScanButton "Neu prüfen" >/dev/null || fail "the rescan did not end"
[[ "$(text_of mailHeader/headerCaption)" == "in 13 großen E-Mails" ]] || fail "the caption reads '$(text_of mailHeader/headerCaption)'"
shot floor-2mb

# 4. Tick an inbox and a sent message, move them into Mail's trash.
reveal "mailRow_inbox|1008" && click_on "mailRow_inbox|1008" || fail "no row 1008"
reveal "mailRow_sent|2002" && click_on "mailRow_sent|2002" || fail "no row 2002"
wait_for mailSelectionBar/trashBarCount "2 ausgewählt" >/dev/null || fail "the bar does not count two"
shot ticked
click_on trashBarButton
click_on mailDeleteDialogConfirm
to_top mailResults 30 || fail "the results did not go back to their top"
wait_gone "mailRow_inbox|1008" || fail "the inbox row stayed"
wait_gone "mailRow_sent|2002" || fail "the sent row stayed"
wait_for mailTrashCard/mailTrashCount "6" >/dev/null || fail "the trash does not count 6: $(text_of mailTrashCard/mailTrashCount)"
in_mac "$mac" test -f "$store/5E6F7A8B-GMAIL/Deleted Messages.mbox/Messages/1008.emlx" || fail "1008 is not in the trash"
in_mac "$mac" test -f "$store/5E6F7A8B-GMAIL/Deleted Messages.mbox/Messages/2002.emlx" || fail "2002 is not in the trash"
shot deleted

# 5. Werbung: "Löschen …", confirmed: 0 and 18.
click_on junkDeleteButton
shot confirm-junk
click_on junkDialogConfirm
wait_for junkCard/junkCount "0" >/dev/null || fail "the junk count is not 0"
wait_for mailTrashCard/mailTrashCount "18" >/dev/null || fail "the trash does not count 18"
shot junk-deleted

# 6. "Mail öffnen".
click_on openMailButton
event $'\tworkspace\topen-application\tcom.apple.mail\t/System/Applications/Mail.app'

# 7. Automation refused: the alert, the list kept.
before=$(rows)
set_state "$mac" automation com.apple.mail denied
click_on mailScanButton
text=$(text_of systemMessageText)
[[ "$text" == "Clearnook darf Mail noch nicht steuern."* ]] || fail "the alert reads '$text'"
shot automation-refused
click_on messageOkButton
wait_gone messageOkButton
[[ "$(rows)" == "$before" ]] || fail "the list changed"
clear_state "$mac" automation com.apple.mail

# 8. Without Full Disk Access (the Mail folder closed, as the variant no-full-disk-access has it):
# "Geschützt", and "Einstellungen …" opens the pane.
in_mac "$mac" chmod 0300 "$home/Library/Mail"
click_on mailScanButton
OBJECT_WAIT=90 wait_for mailFolderCard/mailFolderSize "Geschützt" >/dev/null || fail "the Mail folder is not protected"
click_on fullDiskAccessButton
event $'\tworkspace\topen-url\tx-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles'
shot no-full-disk-access
echo "mail: all steps passed; screenshots in $shots"
