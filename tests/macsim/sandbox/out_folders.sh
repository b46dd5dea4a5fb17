#!/usr/bin/env bash
# No other host user reaches an out folder the launcher makes (as the end-to-end roads have it made,
# <build>/e2e/<name>/out in a folder others may enter): the sandbox's root leaves a setuid copy of
# Python there, which another host user cannot run, nor list the folder; anna still writes there
# (macsim/README.md, "The sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
python=$(readlink -f /usr/bin/python3)
make_sample "$TREE"
mkdir -p "$WORK/e2e/road"
chmod 755 "$WORK/e2e" "$WORK/e2e/road"
out="$WORK/e2e/road/out"
"$RUN" --mac "$TREE" --out "$out" sh -c 'echo written >/opt/out/by-anna'
expect "anna writes into the out folder" written "$(cat "$out/by-anna")"
expect "the out folder is private" 700 "$(stat -c %a "$out")"
set_password given
"$RUN" --mac "$TREE" --out "$out" /usr/libexec/macsim/admin "cp $python /opt/out/py && chmod 4755 /opt/out/py"
expect "the setuid copy is there" 4755 "$(stat -c %a "$out/py")"
# Through a shell: setpriv itself keeps root's capabilities until it has started its command.
as_other() { timeout 30 setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups sh -c "$1" 2>/dev/null || echo denied; }
expect "another host user cannot run it" denied "$(as_other "'$out/py' -c 'import os; print(os.geteuid())'")"
expect "nor list the out folder" denied "$(as_other "ls '$out'")"
finish
