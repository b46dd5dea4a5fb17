#!/usr/bin/env bash
# install-program follows no link inside a tree: it installs from inside, as the sandbox's root. The
# sandbox's root replaces /Applications by a link to a host folder that holds a Clearnook.app of its
# own; the next install-program (as every ./run does) leaves that folder as it was (and refuses). Also through
# --join and for an ordinary host user; and an ordinary install still gives the bundle its files,
# modes and owners (macsim/README.md, "The sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
INSTALL="$SOURCE_DIR/macsim/install-program"
binary="$MACSIM_BUILD/macsim/bin/macsim-app"
host="$WORK/host"
mkdir -p "$host/Clearnook.app"
echo keep >"$host/Clearnook.app/keep"
host_unchanged() { # NAME
    expect "$1: the host folder is unchanged" keep "$(ls "$host/Clearnook.app")"
}
plant="rm -rf /Applications && ln -s '$host' /Applications"
install() { timeout "$(limit 120)" "$INSTALL" "$@"; }

make_sample "$TREE"
install "$TREE" "$binary" --tester Anna
expect "an install: status" 0 "$?"
sum=$(sha256sum <"$binary")
expect "an install: the bundle as anna drags it in" "501:80 755 $sum
501:80 644 de.clearnook.Clearnook Anna" \
    "$(sandbox sh -c 'cd /Applications/Clearnook.app/Contents && echo "$(stat -f "%u:%g %Lp" MacOS/Clearnook) $(sha256sum <MacOS/Clearnook)"
        echo "$(stat -f "%u:%g %Lp" Info.plist) $(python3 -c "import plistlib; i = plistlib.load(open(\"Info.plist\", \"rb\")); print(i[\"CFBundleIdentifier\"], i[\"ClearnookTester\"])")"' 2>&1)"
expect "an install: the host sees the sandbox's ids" "$((BASE + 501)):$((BASE + 80))" \
    "$(stat -c %u:%g "$TREE/Applications/Clearnook.app/Contents/MacOS/Clearnook")"

set_password given
as_root "$plant"
install "$TREE" "$binary" 2>"$WORK/err"
expect "after the link: install-program refuses" 1 "$?"
expect_match "after the link: it says why" "*/Applications is not a folder*" "$(cat "$WORK/err")"
host_unchanged "a fresh sandbox"

make_sample "$TREE"
set_password given
start_sandbox sleep 1000
wait_until sandbox --join true || fail "could not join the sandbox"
sandbox --join /usr/libexec/macsim/admin "$plant"
install "$TREE" "$binary" 2>/dev/null
expect "--join: install-program refuses" 1 "$?"
host_unchanged "--join"

# An ordinary host user: its sandbox links /Applications to that user's own folder.
if user_sandbox; then
    uhost="$WORK/user/host"
    mkdir -p "$uhost/Clearnook.app"
    echo keep >"$uhost/Clearnook.app/keep"
    chown -R "$USER_ID:$USER_ID" "$uhost"
    "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" sh -c "rm -rf /Applications && ln -s '$uhost' /Applications"
    setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups \
        env -i PATH=/usr/bin:/bin MACSIM_BUILD="$MACSIM_BUILD" MACSIM_RUN_DIR="$WORK/user/run" \
        timeout "$(limit 120)" "$INSTALL" "$UTREE" "$binary" 2>/dev/null
    expect "ordinary user: install-program refuses" 1 "$?"
    expect "ordinary user: the user's folder is unchanged" keep "$(ls "$uhost/Clearnook.app")"
fi
finish
