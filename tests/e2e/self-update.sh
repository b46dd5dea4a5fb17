#!/usr/bin/env bash
# The program's own update with the mouse, in the default sample Mac over real HTTPS to its
# stand-in GitHub: 0.1.0 checks at launch and stays silent (anna skipped 0.2.0); "Nach Updates
# suchen …" opens the sheet with the notes as written; "Jetzt aktualisieren" downloads, unpacks,
# checks the signature, swaps the bundle, trashes 0.1.0 and comes back as 0.2.0 through open —
# started as ./run typed in a terminal starts it, in a session whose terminal hangs up as it ends.
# Then a newer release of another team: the sheet, the refusal, "Auf GitHub öffnen", and nothing
# installed. Last a first start whose launch check answers under the welcome sheet: the sheet for
# the release follows "Los geht’s". Screenshots land in build/screenshots/self-update/.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$checkout/scripts/lib/e2e.sh"

# Paths inside the tree: the roads touch it only from inside, and read it through tree_read.
web=/private/var/macsim/web
defaults=$home/Library/Preferences/de.clearnook.Clearnook.plist
temporary=/private/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn/T
asset="$web/objects.githubusercontent.com/clearnook/clearnook/Clearnook-0.2.0.zip"
latest_url="https://api.github.com/repos/clearnook/clearnook/releases/latest"

install_options=(--release)
prepare_mac() {
    # anna skipped 0.2.0.
    in_mac "$mac" python3 -c 'import plistlib,sys; plistlib.dump({"introGesehen": True, "UpdateUebersprungen": "0.2.0"}, open(sys.argv[1], "wb"), fmt=plistlib.FMT_BINARY)' \
        "$defaults"
    # The asset comes slowly enough to see the first step.
    echo "delay 3" | put_file "$mac" "$asset.how"
}
# As ./run typed in a terminal starts it; --session: the sandbox lives on while the relaunched
# program runs.
in_terminal=yes
e2e_begin self-update -- --session

# plist_value PATH KEY: a value of a property list in the tree.
plist_value() { tree_read "$mac" "$1" | python3 -c 'import plistlib,sys; print(plistlib.loads(sys.stdin.buffer.read()).get(sys.argv[1], ""))' "$2" 2>/dev/null; }
checked_at() { plist_value "$defaults" UpdateZuletztGeprueft; }
digest() { tree_digest "$mac" /Applications/Clearnook.app; }
# leftovers: installation folders left in anna's temporary folder.
leftovers() { in_mac "$mac" sh -c 'ls -d "$0"/ClearnookUpdate-* 2>/dev/null' "$temporary" || true; }

# 1. The launch check asked GitHub, stored its time, and stayed silent for the skipped version.
eventually has_event "$mac" $'\tweb\tget\t'"$latest_url" || true
event $'\tweb\tget\t'"$latest_url"
check_stored() { [[ -n "$(checked_at)" ]]; }
eventually check_stored || fail "the check time was not stored"
sleep 1
[[ -z "$(object_line updateTitle)" ]] || fail "the sheet opened for the skipped version"
shot launch-silent

# 2. The menu's check offers 0.2.0; the notes stand as written.
click_on applicationMenuTitle || fail "the menu bar has no application menu"
click_on checkForUpdates "Nach Updates suchen …" || fail "no enabled 'Nach Updates suchen …'"
[[ "$(OBJECT_WAIT=30 text_of updateTitle)" == "Clearnook 0.2.0 ist da" ]] || fail "the sheet's title reads '$(text_of updateTitle)'"
[[ "$(text_of updatePrompt/updateNotes)" == "<b>Schneller aufräumen</b>"* ]] \
    || fail "the notes read '$(text_of updatePrompt/updateNotes)'"
shot prompt

# 3. "Jetzt aktualisieren": the steps, then the program comes back as 0.2.0 from /Applications.
inside() { "$checkout/macsim/run" --mac "$mac" --join -- "$@"; }
old_pid=$(inside pgrep -f -x /Applications/Clearnook.app/Contents/MacOS/Clearnook) || fail "the program's process is not found"
launches() { events_log "$mac" | grep $'\topen\tlaunch\t' || true; }
launches_before=$(launches | wc -l)
click_on updateInstall "Jetzt aktualisieren"
OBJECT_WAIT=10 was_shown updateProgress "Version 0.2.0 wird geladen …" >/dev/null \
    || { sleep 1; was_shown updateProgress "Version 0.2.0 wird geladen …" >/dev/null; } \
    || fail "the download step was not shown"
shot downloading
relaunched() { (($(launches | wc -l) > launches_before)); }
OBJECT_WAIT=60 eventually relaunched || true
launch=$(launches | tail -n 1)
[[ "$(cut -f4,5 <<<"$launch")" == $'de.clearnook.Clearnook\t/Applications/Clearnook.app' ]] \
    || fail "no launch of /Applications/Clearnook.app through open: '$launch'"
new_pid=$(cut -f6 <<<"$launch")
[[ "$new_pid" != "$old_pid" ]] || fail "the same process was launched again"
old_gone() { ! inside kill -0 "$old_pid" 2>/dev/null; }
eventually old_gone || fail "the old program ($old_pid) still runs"
inside kill -0 "$new_pid" || fail "the new program ($new_pid) does not run"
kill -0 "$sandbox" 2>/dev/null || fail "the launcher ended with the old program"
# The old window goes, a new one comes.
old_window_gone() { ! xdotool search --onlyvisible --name '^(Clearnook|.{1,2}bersicht)$' 2>/dev/null | grep -x "$window" >/dev/null; }
eventually old_window_gone || true
window=$(wait_for_window Clearnook 60) || fail "the program did not come back"
screenshot_when_drawn "$window" "$shots/$(printf %02d $((step + 1)))-relaunched.png" 60 || fail "the new window stayed empty"
step=$((step + 1))
version=$(plist_value /Applications/Clearnook.app/Contents/Info.plist CFBundleShortVersionString)
[[ "$version" == 0.2.0 ]] || fail "/Applications holds version $version"
trashed=$(plist_value /Users/anna/.Trash/Clearnook.app/Contents/Info.plist CFBundleShortVersionString)
[[ "$trashed" == 0.1.0 ]] || fail "the Trash holds version $trashed"
[[ -z "$(leftovers)" ]] || fail "an installation folder was left behind"
inside "/opt/clearnook/${build#"$checkout"/}/macsim/bin/macsim-codesign" verify --flags 17 \
    --requirement 'anchor apple generic and identifier "de.clearnook.Clearnook" and certificate leaf[subject.OU] = "CN8K4L2Q7X"' \
    /Applications/Clearnook.app >/dev/null || fail "the installed bundle fails the strict check"
click_on applicationMenuTitle || fail "the new program has no application menu"
click_on aboutItem || fail "no 'Über Clearnook'"
[[ "$(text_of aboutSheet/aboutVersion)" == "Version 0.2.0" ]] || fail "About reads '$(text_of aboutSheet/aboutVersion)'"
shot about-0.2.0
xdotool key Escape
sleep 0.5

# 4. A newer release of another team: refused with its sentence, the page at hand, nothing changed.
before=$(digest)
put_file "$mac" "$web/objects.githubusercontent.com/forged-0.3.0.zip" <"$build/tests/update/releases/forged-0.3.0.zip"
python3 -c '
import json, sys
json.dump({"tag_name": "v0.3.0", "html_url": "https://github.com/clearnook/clearnook/releases/tag/v0.3.0",
           "body": "Angeblich besser", "assets": [{"name": "Clearnook-0.3.0.zip",
           "browser_download_url": "https://objects.githubusercontent.com/forged-0.3.0.zip"}]}, sys.stdout)' \
    | put_file "$mac" "$web/api.github.com/repos/clearnook/clearnook/releases/latest"
click_on applicationMenuTitle || fail "no application menu"
click_on checkForUpdates "Nach Updates suchen …" || fail "no enabled 'Nach Updates suchen …'"
[[ "$(OBJECT_WAIT=30 text_of updateTitle)" == "Clearnook 0.3.0 ist da" ]] || fail "the sheet's title reads '$(text_of updateTitle)'"
[[ "$(text_of updatePrompt/updateCurrent)" == "Du hast Version 0.2.0." ]] || fail "the sheet names '$(text_of updatePrompt/updateCurrent)'"
click_on updateInstall "Jetzt aktualisieren"
OBJECT_WAIT=60 wait_for updateAlertConfirm "Auf GitHub öffnen" >/dev/null || fail "no alert after the forged release"
[[ "$(text_of updateAlert/dialogMessage)" == "Die heruntergeladene Version ist nicht vom selben Entwickler signiert wie diese. Aus Sicherheitsgründen wurde sie nicht installiert." ]] \
    || fail "the alert reads '$(text_of updateAlert/dialogMessage)'"
shot refused
click_on updateAlertConfirm "Auf GitHub öffnen"
event $'\tworkspace\topen-url\thttps://github.com/clearnook/clearnook/releases/tag/v0.3.0\n'
[[ "$(digest)" == "$before" ]] || fail "the installed program changed"
[[ -z "$(leftovers)" ]] || fail "an installation folder was left behind"
shot after-refusal

# 5. A first start whose launch check answers while the welcome sheet stands: the release is
# offered once "Los geht’s" closed it, and only then does the check count as the day's.
stop_sandbox
in_mac "$mac" python3 -c 'import plistlib,sys; plistlib.dump({}, open(sys.argv[1], "wb"), fmt=plistlib.FMT_BINARY)' \
    "$defaults"
echo "delay 3" | put_file "$mac" "$web/api.github.com/repos/clearnook/clearnook/releases/latest.how"
asked() { events_log "$mac" | grep -c $'\tweb\tget\t'"$latest_url" || true; }
asked_before=$(asked)
e2e_program first-start
wait_for introPopup >/dev/null || fail "the welcome sheet did not show"
asked_again() { (($(asked) > asked_before)); }
eventually asked_again || fail "the first start did not ask GitHub"
sleep 3 # the answer's delay
nap "$(scaled 2)" # the answer came; the welcome sheet still stands
[[ -n "$(object_line introStart)" ]] || fail "the welcome sheet went by itself"
[[ -z "$(object_line updateTitle)" ]] || fail "the update sheet opened over the welcome sheet"
[[ -z "$(checked_at)" ]] || fail "a release not shown yet was stored as the day's check"
shot first-start-welcome
click_on introStart "Los geht’s" || fail "no 'Los geht’s'"
[[ "$(OBJECT_WAIT=10 text_of updateTitle)" == "Clearnook 0.3.0 ist da" ]] \
    || fail "no update sheet after the welcome sheet: '$(text_of updateTitle)'"
eventually check_stored || fail "the check time was not stored once the sheet showed"
shot first-start-offered
echo "self-update: all steps passed; screenshots in $shots"
