#!/usr/bin/env bash
# Nothing left in a tree holds up the next start: a FIFO where the stand-in web writes its port, or
# in place of a state file a stand-in reads, a usercustomize.py in root's home for install-program's
# Python, a folder nested 3,000 deep for make-sample (which removes it, or says why it cannot). And
# while the sandbox starts, SIGTERM and Ctrl-C end the launcher (macsim/README.md, "The sandbox's
# promise").
source "$(dirname "$0")/fixture.sh"
require_root
state=/private/var/macsim/state

# The stand-in web's port: a FIFO left at its temporary file.
make_sample "$TREE" --variant web
set_password given
as_root "mkdir -p -m 777 $state/network && rm -f $state/network/https-proxy* && mkfifo -m 666 $state/network/https-proxy.partial"
ends "a FIFO at the web's temporary file: the sandbox starts" 0 "$RUN" --mac "$TREE" --out "$OUT" \
    sh -c "test -f $state/network/https-proxy"
ends "install-program starts it too" 0 "$SOURCE_DIR/macsim/install-program" "$TREE" "$MACSIM_BUILD/macsim/bin/macsim-app"

# A state file a stand-in reads, a FIFO: read as missing.
sandbox sh -c "mkdir -p $state/launchctl && mkfifo $state/launchctl/bootout"
ends "a FIFO state file: launchctl answers as without it" 0 "$RUN" --mac "$TREE" --out "$OUT" \
    /bin/launchctl bootout gui/501/com.example.agent

# Python inside runs isolated: root's usercustomize.py is never run.
as_root 'site=$(python3 -c "import site; print(site.getusersitepackages())") && mkdir -p "$site" &&
    echo "import time; time.sleep(100000)" >"$site/usercustomize.py"'
ends "a usercustomize.py in root's home: install-program ends" 0 \
    "$SOURCE_DIR/macsim/install-program" "$TREE" "$MACSIM_BUILD/macsim/bin/macsim-app"

# A folder 3,000 deep: make-sample removes and remakes the tree.
as_root 'python3 -I -c "import os
os.chdir(\"/Users/anna\")
for _ in range(3000):
    os.mkdir(\"d\")
    os.chdir(\"d\")
open(\"end\", \"w\").close()"'
remake=("$SOURCE_DIR/macsim/make-sample" "$TREE" --variant minimal --build "$MACSIM_BUILD")
ends "a folder 3,000 deep: make-sample remakes the tree" 0 "${remake[@]}"
expect "the deep folder is gone" "" "$(ls "$TREE/Users/anna" | grep -x d)"
# One it cannot remove: it says so, and refuses.
mkdir -p "$TREE/Users/anna/kept"
touch "$TREE/Users/anna/kept/file"
if chattr +i "$TREE/Users/anna/kept/file" 2>/dev/null; then
    ends "a file that cannot be removed: make-sample refuses" 2 "${remake[@]}"
    expect_match "it says why" "*cannot be cleaned*" "$(cat "$WORK/err")"
    chattr -i "$TREE/Users/anna/kept/file"
else
    echo "note: no immutable files here; the refusal is not checked"
fi

# A start that waits (a web that never says it is ready): SIGTERM and SIGINT end the launcher at once.
rm -rf "$TREE"
make_sample "$TREE"
mkdir -p "$TREE/private/var/macsim/web" "$TREE/usr/libexec/macsim"
printf '#!/bin/sh\nsleep 100000\n' >"$TREE/usr/libexec/macsim/web"
chmod 755 "$TREE/usr/libexec/macsim/web"
for signal in TERM:143 INT:130; do
    start_sandbox sleep 100000
    wait_until pgrep -f -x "/bin/sh /usr/libexec/macsim/web --background" || fail "the web did not start"
    kill -"${signal%:*}" "$SANDBOX_PID"
    status_of "$SANDBOX_PID"
    expect "SIG${signal%:*} while the sandbox starts ends the launcher" "${signal#*:}" "$STATUS"
done
finish
