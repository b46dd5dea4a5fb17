#!/usr/bin/env bash
# The contacts road with the mouse, in the default sample Mac: the access prompt and "Weiter", the
# list, in which two people whose numbers agree only in their last nine digits share no group;
# merging a local group (one card with every value of both, the other file gone); the group whose
# main card is in Google (the alert names it); the list in dark; "Alle zusammenführen"; a
# failed read on "Neu suchen" (alert, the list kept); access taken back (the refused card, and its
# button opens the privacy pane). Screenshots land in build/screenshots/contacts/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

sources="$home/Library/Application Support/AddressBook/Sources"
e2e_begin contacts

# The index of the group shown with a row named NAME, once it is on screen.
group_of() {
    awk -F'\t' -v name="$1" '$1 ~ /\/contactName$/ && $7 == name {
        if (match($1, /contactGroup_[0-9]+/)) { print substr($1, RSTART + 13, RLENGTH - 13); exit }
    }' <<<"$(object_map)"
}
# group_shown NAME: whether a row named NAME is shown with its group's merge button, where the list
# stands still; sets SHOWN_GROUP to the group's index.
group_shown() {
    local index
    index=$(group_of "$1")
    [[ -n "$index" ]] && wait_for "mergeGroupButton_$index" >/dev/null 2>&1 || return 1
    settle
    object_line "mergeGroupButton_$index" >/dev/null && SHOWN_GROUP=$index
}
# Scrolls the list down until a row named NAME is shown; prints its group's index. At the list's
# end it goes back to the top once and looks down again, as a merge moves the groups below it up.
reveal() {
    local from
    settle
    for from in here top; do
        if [[ $from == top ]]; then
            to_top contactsList 60 || return 1
        fi
        if wheel_down_until contactsList 3 group_shown "$1"; then
            echo "$SHOWN_GROUP"
            return 0
        fi
    done
    echo "no group shows '$1', down from where the list stood and once more from its top" >&2
    return 1
}
scroll_to_top() { to_top contactsList 60 || fail "the list did not go back to its top"; }

# 1. The prompt, "Weiter", the list of the whole book.
click_on sidebarRow_contacts
wait_for contactsPrompt/promptButton "Weiter" >/dev/null || fail "no access prompt"
shot prompt
click_on contactsPrompt/promptButton
event $'\tcontacts\trequest-access'
OBJECT_WAIT=60 wait_for contactsTotal "199 Kontakte" >/dev/null || fail "the book was not read: $(text_of contactsTotal)"
summary=$(text_of contactsSummary)
[[ "$summary" =~ ^[0-9]+\ mögliche\ Doppelte$ ]] || fail "the summary reads '$summary'"
shot list

# 1b. Numbers read in the Mac's region: Vera Neumann (+49 30 …) and Ute Wolf (+49 40 …), alike only
# in their last nine digits, are in no group; Tom and Thomas Weber, one number written two ways,
# are. The whole list, scrolled to its end, shows every row once.
names_shown() { awk -F'\t' '$1 ~ /\/contactName$/ { print $7 }' <<<"$(object_map)" | sort -u; }
# Gathers the rows shown; true at the list's end, where the view itself says so: two looks that show
# the same rows only mean that a busy program scrolled less than a row. The end is read first, as
# it waits for the list to stand still: the rows gathered after it are the last ones.
seen=""
gather_to_end() {
    local end=1
    at_end contactsList && end=0
    seen+="$(names_shown)"$'\n'
    return $end
}
wheel_down_until contactsList 3 gather_to_end || fail "the list did not go down to its end"
for name in "Tom Weber" "Thomas Weber"; do
    grep -qxF "$name" <<<"$seen" || fail "the list never showed '$name'"
done
for name in "Vera Neumann" "Ute Wolf"; do
    if grep -qxF "$name" <<<"$seen"; then fail "'$name' is in a group"; fi
done
shot list-end
scroll_to_top

# 2. A local group: one card with every value of both, the other card's file gone.
group=$(reveal "Anna Berger") || fail "the local group is not listed"
click_on "mergeGroupButton_$group"
shot confirm-merge
click_on mergeDialogConfirm
wait_for contactsTotal "198 Kontakte" >/dev/null || fail "the count did not go down: $(text_of contactsTotal)"
merged=$(tree_read "$mac" "$sources/local/A001.vcf")
for value in "+49 151 1111 2222" "030 7654321" "anna.berger@example.org" "Kennt Ben vom Sport"; do
    grep -qF -- "$value" <<<"$merged" || fail "the merged card lacks '$value'"
done
in_mac "$mac" test ! -e "$sources/local/A002.vcf" || fail "the other card's file is still there"
shot merged

# 3. The group whose main card lies in Google: the data goes to the local card, the Google card
# stays and is named.
group=$(reveal "Greta Schröder") || fail "the Google group is not listed"
click_on "mergeGroupButton_$group"
shot confirm-google
click_on mergeDialogConfirm
text=$(text_of contactsMessageText)
[[ "$text" == *"„Greta Schröder“ (Konto: Google)"* ]] || fail "the alert reads '$text'"
shot google-alert
click_on messageOkButton
wait_gone messageOkButton

# 4. The list in dark.
scroll_to_top
set_state "$mac" appearance style dark
sleep 1
shot list-dark
set_state "$mac" appearance style light
sleep 1

# 5. Everything else at once; the groups that cannot merge stay, the latest text shows.
before=$(text_of contactsSummary)
click_on mergeAllButton
shot confirm-merge-all
click_on mergeAllDialogConfirm
OBJECT_WAIT=60 wait_for messageOkButton >/dev/null || fail "merge-all reported nothing"
# Each group's outcome replaces the alert's text as it comes, moving its button; Sophie Wagner's
# group is the last, so the alert stands still once it reads hers.
end=$((SECONDS + $(scaled 60)))
until [[ "$(object_line contactsMessageText | cut -f7)" == *"„Sophie Wagner“"* ]]; do
    ((SECONDS <= end)) || fail "merge-all did not come to the last group; the alert reads '$(object_line contactsMessageText | cut -f7)'"
    nap 0.1
done
shot merge-all-alert
click_on messageOkButton
wait_gone messageOkButton
after=$(text_of contactsSummary)
[[ "${after%% *}" =~ ^[0-9]+$ && "${after%% *}" -lt "${before%% *}" ]] || fail "merge-all left '$after' of '$before'"
total=$(text_of contactsTotal)

# 6. A read that fails part-way: the alert, the list as it was.
set_state "$mac" contacts fetch-fails-after 10
click_on contactsRefreshButton
text=$(text_of contactsMessageText)
[[ "$text" == "Die Kontakte ließen sich nicht lesen: "* ]] || fail "the failed read shows '$text'"
shot failed-read
click_on messageOkButton
wait_gone messageOkButton
clear_state "$mac" contacts fetch-fails-after
[[ "$(text_of contactsSummary)" == "$after" && "$(text_of contactsTotal)" == "$total" ]] || fail "the list changed"

# 7. Access taken back: the refused card; its button opens the contacts privacy pane.
set_state "$mac" contacts authorization denied
click_on contactsRefreshButton
click_on contactsDenied/openSettingsButton || fail "no refused card"
shot refused
event $'\tworkspace\topen-url\tx-apple.systempreferences:com.apple.preference.security?Privacy_Contacts'
echo "contacts: all steps passed; screenshots in $shots"
