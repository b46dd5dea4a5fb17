#!/usr/bin/env bash
# The menu-bar extra, the notices and the watcher in the default sample Mac on a virtual display:
#  1. bare display: the application menu opens the panel; a shortcut selects its page; the panel
#     hides the extra and the menu's toggle brings it back; the login toggle; "Beenden" ends with 0;
#  2. with a tray, a compositor and 4 GB free: the red notice at the top 20 s after start, the focus
#     stays with another program's window, "Scannen" brings the overview to the front and starts
#     the full scan; a click on the tray icon opens the panel under it; closing the window hides
#     it, the program runs on, a shortcut shows the window again;
#  3. bare display, a silent Calculator and the hang test hook: its notice, "Schließen" ends it.
# Screenshots land in build/screenshots/watch/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

x11() { python3 "$checkout/scripts/lib/x11.py" "$@"; }

read_state() { tree_read "$mac" "$state/$1/$2" 2>/dev/null || true; }
prepare_mac() {
    sample_free=$(read_state volume important-available)
    [[ -n "$sample_free" ]] || fail "the sample states no free space"
}
e2e_begin watch

helpers=()
stop_helpers() {
    for pid in "${helpers[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    helpers=()
}
# The road's status goes to end_session by hand: under `set -e` a trap that returned it through
# stop_helpers ended there, and a failed road left its program and display running.
trap 'status=$?; stop_helpers; end_session "$status"' EXIT

# start_program NAME [macsim/run options…]: starts the program and waits for its drawn window.
start_program() {
    launched=$(date +%s)
    e2e_program "$@"
}
open_menu() {
    click_on applicationMenuTitle || fail "the menu bar has no application menu"
    wait_for menuBarToggle >/dev/null || fail "the application menu did not open"
}
# choose NAME [TEXT]: the menu's item; the menu closes behind it.
choose() {
    click_on "$@" || fail "the menu has no item $1${2+ „$2“}"
    wait_gone "$1" || fail "the menu stayed open after $1"
}
login_state_is() { [[ "$(read_state login-items de.clearnook.Clearnook)" == "$1" ]]; }
registered_event() {
    events_log "$mac" | grep -q $'\tlogin-items\tregister\tde.clearnook.Clearnook$'
}
refusal_logged() { grep -q 'Anmeldeobjekt nicht geändert: Operation not permitted' "$work/program.log"; }
# The program's main window, shown under either of its titles, or nothing.
shown_window() { xdotool search --onlyvisible --name '^(Clearnook|.{1,2}bersicht)$' 2>/dev/null | head -n 1; }
keep_focus_with() { timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# 1. Bare display: no tray, so the application menu stands in for the menu-bar item.
open_menu
screenshot "$window" "$shots/bare-menu.png"
choose menuBarPanelItem "Menüleisten-Panel öffnen"
wait_for panelShortcut_caches >/dev/null || fail "the panel did not open"
sleep 0.5
import -window root "$shots/bare-panel.png"
click_on panelShortcut_caches
wait_gone panelShortcut_caches || fail "a shortcut did not close the panel"
wait_for_window "Caches & Protokolle" 20 >/dev/null || fail "the shortcut did not select the caches page"

# Opened again after a shortcut raised the main window, the panel is on top of it.
open_menu
choose menuBarPanelItem
line=$(wait_drawn panelHide) || fail "the panel did not open again"
IFS=$'\t' read -r _ px py pw ph _ <<<"$line"
xdotool mousemove $((px + pw / 2)) $((py + ph / 2))
under=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
[[ -n "$under" && "$under" != "$window" ]] || fail "the panel opened behind the main window"
click_on panelHide || fail "the panel has no hide button"
wait_gone panelHide || fail "hiding did not close the panel"
open_menu
object_line menuBarPanelItem >/dev/null && fail "the menu still offers the panel after hiding the extra"
choose menuBarToggle
open_menu
wait_for menuBarPanelItem >/dev/null || fail "the toggle did not bring the extra back"

# The login toggle: the system's state and event; refused, it stays off with one log line.
choose loginToggle
eventually login_state_is enabled || fail "the login item was not registered"
registered_event || fail "no register event"
open_menu
choose loginToggle
eventually login_state_is "not registered" || fail "the login item was not unregistered"
set_state "$mac" login-items refuse "Operation not permitted"
open_menu
choose loginToggle
eventually refusal_logged || fail "the refused change was not logged"
open_menu
wait_for loginToggle >/dev/null || fail "the login toggle vanished"
screenshot "$window" "$shots/bare-login-refused.png"
click_on applicationMenuTitle
wait_gone loginToggle || fail "the menu's title did not close the menu"
[[ "$(grep -c 'Anmeldeobjekt nicht geändert: Operation not permitted' "$work/program.log")" == 1 ]] \
    || fail "the refused change was not logged exactly once"
login_state_is "not registered" || fail "the refused login item changed its state"
clear_state "$mac" login-items refuse

# "Beenden" ends the program with status 0.
open_menu
choose menuBarPanelItem
click_on panelQuit || fail "the panel has no quit button"
status=0
wait "$sandbox" || status=$?
sandbox=
[[ $status -eq 0 ]] || fail "Beenden ended the program with status $status"

# 2. A tray, a compositor and 4 GB free. The program asks for a tray only at start: both hold
# their selections before it starts.
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
    >/dev/null 2>&1 &
helpers+=($!)
xcompmgr -c >/dev/null 2>&1 &
helpers+=($!)
for ((i = 0; i < $(scaled 20) * 10; i++)); do
    x11 owner _NET_SYSTEM_TRAY_S0 && x11 owner _NET_WM_CM_S0 && break
    sleep 0.1
done
x11 owner _NET_SYSTEM_TRAY_S0 || fail "trayer did not take the tray"
x11 owner _NET_WM_CM_S0 || fail "xcompmgr did not take the compositing selection"
set_state "$mac" volume important-available 4000000000
start_program tray
# Away from the overview, so that "Scannen" has to bring it back.
click_on sidebarRow_speed || fail "no speed row"
wait_for_window Beschleunigen 20 >/dev/null || fail "the speed page did not open"
LC_ALL=C xmessage -name focus-keeper -geometry +200+400 "Ein anderes Programm" &
helpers+=($!)
# Titled after its -name: a wait for any other title would outlast the notice.
keeper=$(wait_for_window focus-keeper 20) || fail "no xmessage window"
keep_focus_with "$keeper"

# The low-storage notice, red, 20 s after the start, without taking the focus. It hides itself
# after 30 s: it is answered before anything else happens.
line=$(OBJECT_WAIT=90 wait_for noticePrimary "Scannen") || fail "no low-storage notice"
appeared=$(($(date +%s) - launched))
((appeared >= 20)) || fail "the notice came $appeared s after the start, before the first check at 20 s"
[[ "$(text_of noticeTitle)" == "Wenig Speicherplatz" ]] || fail "the notice's title is wrong: $(text_of noticeTitle)"
[[ "$(text_of noticeText)" == "Nur noch 4 GB frei. Clearnook kann nachsehen, was sich aufräumen lässt." ]] \
    || fail "the notice's text is wrong: $(text_of noticeText)"
# Once it has slid in: the card's top edge 8 points below the top of the screen, centred.
for ((i = 0; i < $(scaled 5) * 10; i++)); do
    IFS=$'\t' read -r _ cx cy cw _ _ < <(object_line noticeCard)
    ((cy == 8)) && break
    sleep 0.1
done
((cy == 8 && (2 * cx + cw - 1440) ** 2 <= 4)) || fail "the notice's card lies at $cx,$cy (${cw} wide)"
[[ "$(x11 focus)" == "$keeper" ]] || fail "the notice took the focus"
sleep 0.3
import -window root "$shots/tray-low-storage-notice.png"
# Red under 5 GB, not orange: the primary button's face beside its label, as drawn on the screen.
IFS=$'\t' read -r _ bx by _ bh _ < <(object_line noticePrimary)
at="p{$((bx + 6)),$((by + bh / 2))}"
read -r red green < <(convert "$shots/tray-low-storage-notice.png" -format "%[fx:int(255*$at.r)] %[fx:int(255*$at.g)]\n" info:)
((red > 200 && green < 110)) || fail "the notice's button is not red: $red, $green (red, green)"
click_on noticePrimary "Scannen"
wait_gone noticePrimary || fail "the notice stayed after Scannen"
window=$(wait_for_window Übersicht 20) || fail "Scannen did not bring the overview forward"
for ((i = 0; i < 50; i++)); do
    [[ "$(x11 focus)" == "$window" ]] && break
    sleep 0.1
done
[[ "$(x11 focus)" == "$window" ]] || fail "Scannen did not activate the window"
# The scan's rows show only once a run has started.
OBJECT_WAIT=60 wait_for fullScanStep_disk >/dev/null || fail "Scannen did not start the full scan"
import -window root "$shots/tray-after-scan.png"

# The tray icon: the only icon in trayer's panel, once it is docked there.
tray=$(xdotool search --onlyvisible --class trayer | head -n 1)
[[ -n "$tray" ]] || fail "no trayer window"
tray_box() {
    xdotool getwindowgeometry "$tray" | awk '
        /Position:/ { split($2, p, ","); x = p[1]; y = p[2] }
        /Geometry:/ { split($2, g, "x"); print x, y, g[1], g[2] }'
}
for ((i = 0; i < 100; i++)); do
    read -r tx ty tw th < <(tray_box)
    ((tw >= 16)) && break
    sleep 0.1
done
((tw >= 16)) || fail "no icon was docked in the tray"
click_tray() { xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1; }
click_tray
line=$(wait_for panelShortcut_overview) || fail "a click on the tray icon did not open the panel"
IFS=$'\t' read -r _ _ py _ _ _ <<<"$line"
((py >= ty + th)) || fail "the panel ($py) does not open under the tray icon (bottom $((ty + th)))"
sleep 0.5
import -window root "$shots/tray-panel.png"
xdotool key Escape
wait_gone panelShortcut_overview || fail "Escape did not close the panel"

# Closing the window as a window manager does hides it; the program runs on; a shortcut shows it.
x11 close "$window"
for ((i = 0; i < 100; i++)); do
    [[ -z "$(shown_window)" ]] && break
    sleep 0.1
done
[[ -z "$(shown_window)" ]] || fail "closing did not hide the window"
sleep 1
kill -0 "$sandbox" 2>/dev/null || fail "closing the window ended the program"
click_tray
click_on panelShortcut_overview || fail "the panel did not open again"
window=$(wait_for_window Übersicht 20) || fail "the shortcut did not show the window again"
screenshot "$window" "$shots/tray-shown-again.png"
stop_sandbox
stop_helpers
set_state "$mac" volume important-available "$sample_free"

# 3. A Calculator that never answers, named by the hang test hook.
set_state "$mac" ax com.apple.calculator silent
in_mac_root "$mac" sh -c 'echo /Applications/Calculator.app >> /private/var/macsim/autostart'
calculator() {
    in_mac "$mac" sh -c 'for p in /proc/[0-9]*; do [ "$(readlink $p/exe)" = /Applications/Calculator.app/Contents/MacOS/Calculator ] && basename $p; done' \
        | head -n 1
}
start_program hang --env CLEARNOOK_HANG_TEST=com.apple.calculator
[[ -n "$(calculator)" ]] || fail "Calculator is not running"
wait_for noticePrimary "Schließen" >/dev/null || fail "no hang notice"
[[ "$(text_of noticeTitle)" == *" reagiert nicht" ]] || fail "the hang notice's title is wrong: $(text_of noticeTitle)"
sleep 0.5
import -window root "$shots/hang-notice.png"
click_on noticePrimary "Schließen"
clicked=$(date +%s)
for ((i = 0; i < 100; i++)); do
    [[ -z "$(calculator)" ]] && break
    sleep 0.1
done
[[ -z "$(calculator)" ]] || fail "Schließen did not end the silent Calculator"
# The quit's last step looks 3 s after the click; give it time to show a notice it should not.
while (($(date +%s) - clicked < 6)); do sleep 0.5; done
! was_shown noticeTitle "*ließ sich nicht beenden" >/dev/null || fail "the Force Quit notice came"
object_line noticeTitle >/dev/null && fail "a notice came after Calculator ended: $(text_of noticeTitle)"
stop_sandbox
echo "watch: all steps passed; screenshots in $shots"
