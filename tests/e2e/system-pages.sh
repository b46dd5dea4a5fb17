#!/usr/bin/env bash
# The hidden-programs and speed pages with the mouse, in the default sample Mac: the first scan;
# removing the one-liner's launch item (launchctl, the Trash, the row); removing an item whose file
# is gone (the alert); quitting the windowless agent, and Tidbit refusing; the login-items settings
# and a reveal. Then the speed page with the kernel's figures set, a busy application and Skyline
# running: orange gauges, the first two advice rows, Skyline's two processes, quitting it, and
# "Ansehen" back to the hidden programs. Screenshots land in build/screenshots/system/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

# What the host cannot show: raised pressure, nine days since the start, 5 GB of swap.
prepare_mac() {
    set_state "$mac" kernel pressure-level 2
    set_state "$mac" kernel boot-time $(($(date +%s) - 9 * 86400))
    set_state "$mac" kernel swap-used 5000000000
}
e2e_begin system

# 1. The first scan: "Wird gesucht …", then the count of everything found.
click_on sidebarRow_background
shot scanning
OBJECT_WAIT=60 wait_for hiddenApp_Tidbit >/dev/null || fail "the hidden programs are not listed"
[[ "$(xdotool getwindowname "$window")" == "Versteckte Programme" ]] || fail "the window is not titled after the page"
# One wheel step at a time: several at once can carry a row past the window between two looks.
# The one-liner's row lies below the unreadable item and the others before it.
reveal_by_wheel removeButton_com.softupdate.helper backgroundList 1 || fail "the scan listed no one-liner"
shot scanned

# 2. The one-liner: stopped, its file in the Trash, its row gone.
click_on removeButton_com.softupdate.helper
shot confirm-remove
click_on removeItemDialogConfirm
wait_gone removeButton_com.softupdate.helper || fail "the one-liner's row stayed"
event $'\tlaunchctl\tbootout\tgui/501/com.softupdate.helper\t501'
in_trash "$mac" com.softupdate.helper.plist /Users/anna/Library/LaunchAgents/com.softupdate.helper.plist \
    || fail "the one-liner's property list is not in the Trash"
shot removed
to_top backgroundList 30 || fail "the list did not go back to its top"

# 3. An item whose file was deleted meanwhile: the alert names it, the row stays.
in_mac "$mac" rm /Users/anna/Library/LaunchAgents/local.backup.plist
click_on removeButton_local.backup
click_on removeItemDialogConfirm
[[ "$(text_of systemMessageText)" == "„local.backup.plist“ konnte nicht in den Papierkorb gelegt werden." ]] \
    || fail "no alert for the missing file"
shot alert-missing-file
click_on messageOkButton
wait_gone messageOkButton
wait_for removeButton_local.backup >/dev/null || fail "the row of the missing file went away"

# 4. The agent without a window quits; its row goes about 1.5 s later.
click_on quitButton_NimbusAgent
shot confirm-quit
click_on quitAppDialogConfirm
wait_gone hiddenApp_NimbusAgent || fail "the agent's row stayed"
shot agent-quit

# 5. Tidbit refuses.
set_state "$mac" quit io.tidbit.Tidbit refused
click_on quitButton_Tidbit
click_on quitAppDialogConfirm
[[ "$(text_of systemMessageText)" == "Tidbit hat sich nicht beenden lassen." ]] || fail "no alert for Tidbit's refusal"
shot tidbit-refused
click_on messageOkButton
wait_gone messageOkButton
wait_for hiddenApp_Tidbit >/dev/null || fail "Tidbit's row went away"

# 6. The login-items settings and a reveal in the Finder.
click_on loginItemsButton
event $'\tworkspace\topen-url\tx-apple.systempreferences:com.apple.LoginItems-Settings.extension'
click_on revealButton_com.pricefox.update
event $'\tworkspace\treveal\t/Users/anna/Library/LaunchAgents/com.pricefox.update.plist'

# 7. The speed page with a busy application and Skyline running.
"$checkout/macsim/run" --mac "$mac" --join -- /Applications/Renderfarm.app/Contents/MacOS/Renderfarm \
    >/dev/null 2>&1 &
"$checkout/macsim/run" --mac "$mac" --join -- /Applications/Skyline.app/Contents/MacOS/Skyline >/dev/null 2>&1 &
click_on sidebarRow_speed
OBJECT_WAIT=60 wait_for processEntry_Renderfarm >/dev/null || fail "the busy application is not listed"
# What the page listed and what ran, when the count is missing: it has failed only on loaded machines.
skyline_not_counted() {
    echo "the speed page's rows:" >&2
    object_map | awk -F'\t' '$1 ~ /processEntry_[^\/]*$/ { print "  " $1 }' >&2 || true
    echo "Skyline's processes inside:" >&2
    in_mac "$mac" sh -c 'for p in /proc/[0-9]*; do e=$(readlink "$p/exe") || continue
        case "$e" in *Skyline*) echo "  ${p#/proc/} $e $(cut -d" " -f2,3 "$p/stat")" ;; esac; done' >&2 || true
    fail "Skyline's two processes are not counted"
}
OBJECT_WAIT=60 wait_for processEntry_Skyline/processCount "2 Prozesse" >/dev/null || skyline_not_counted
[[ "$(text_of uptimeGaugeValue)" == "9 Tage" ]] || fail "the uptime is not nine days"
[[ "$(text_of pressureGaugeValue)" == "Erhöht" ]] || fail "the pressure is not raised"
[[ "$(text_of swapGaugeValue)" == "5 GB" ]] || fail "the swap is not 5 GB"
# The busy application's processor figure (how high depends on the machine's load; the screenshot
# shows its colour).
cpu=$(text_of processEntry_Renderfarm/processCpu)
[[ "$cpu" =~ ^[0-9]+\ %\ CPU$ ]] || fail "the busy application shows '$cpu'"
shot speed
# The advice lies below: scroll down to it, and back.
wheel_to_end speedList || fail "the list did not go down to its end"
for tip in restartTip quitTip backgroundTip; do
    wait_for "$tip" >/dev/null || fail "the advice $tip is not shown"
done
[[ -z "$(object_line diskTip)" ]] || echo "note: the host's disk is over 90 % full, so the disk advice shows too"
shot advice
to_top speedList 15 || fail "the list did not go back to its top"

# 8. Quit Skyline from its row: the application quits; its login item, inside its bundle, stays
# and keeps the row with one process.
click_on quitGroupButton_Skyline
shot confirm-quit-skyline
click_on quitGroupDialogConfirm
OBJECT_WAIT=30 wait_gone processEntry_Skyline/processCount || fail "Skyline still counts two processes"
event $'\tapp\tquit\tcom.skylinesoft.Skyline\n'
shot skyline-quit

# 9. "Ansehen" leads to the hidden programs.
wheel_to_end speedList || fail "the list did not go down to its end"
click_on backgroundTipButton
sleep 1
[[ "$(xdotool getwindowname "$window")" == "Versteckte Programme" ]] || fail "\"Ansehen\" did not open the hidden programs"
shot back-to-hidden-programs
echo "system pages: all steps passed; screenshots in $shots"
