#!/usr/bin/env bash
# make-sample follows no link inside a tree: the sandbox's root links the note of an unfinished
# tree (/.clearnook-macsim-incomplete) to a host file and takes "complete" off the marker, so that
# the next make-sample (from ./run, or from tests/sim-run on a kept tree) replaces the tree. The
# host file stays as it was. Also through --join, through tests/sim-run, while a sandbox keeps
# planting links during the rewrite, and for an ordinary host user (macsim/README.md, "The
# sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
host="$WORK/host"
mkdir -p "$host/folder"
echo "host file" >"$host/file"
echo keep >"$host/folder/keep"
host_unchanged() { # NAME
    expect "$1: the host file is unchanged" "host file" "$(cat "$host/file")"
    expect "$1: the host folder is unchanged" keep "$(ls "$host/folder")"
}
plant="ln -s '$host/file' /.clearnook-macsim-incomplete && sed -i '/^complete\$/d' /private/var/macsim/marker"

make_sample "$TREE"
set_password given
as_root "$plant"
make_sample "$TREE"
expect "make-sample replaced the tree" 0 "$?"
host_unchanged "a fresh sandbox"
expect "the new tree is complete" complete "$(tail -n 1 "$TREE/private/var/macsim/marker")"

set_password given
start_sandbox sleep 1000
wait_until sandbox --join true || fail "could not join the sandbox"
sandbox --join /usr/libexec/macsim/admin "$plant"
kill -KILL "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
make_sample "$TREE"
expect "after --join: make-sample replaced the tree" 0 "$?"
host_unchanged "--join"

# While make-sample writes, a sandbox of the tree keeps replacing its folders by links to the host.
set_password given
start_sandbox /usr/libexec/macsim/admin "touch /private/tmp/planting; while :; do for f in /Users /Library /Applications /System; do
    rm -rf \$f 2>/dev/null; ln -s '$host/folder' \$f 2>/dev/null; done; done"
wait_until test -e "$TREE/private/tmp/planting" || fail "the sandbox did not start planting links"
statuses=
for _ in 1 2 3; do
    make_sample "$TREE" 2>/dev/null
    statuses+=" $?"
done
kill -KILL "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
host_unchanged "links planted during the rewrite"
[[ $statuses != *124* ]] && echo "ok: make-sample ended each time:$statuses" || fail "make-sample hung:$statuses"
# The tree is left as the sandbox made it (perhaps no sample Mac any more): start afresh.
rm -rf "$TREE"

# tests/sim-run on a kept tree: anna gives the password, the sandbox's root plants the link.
simwork="$WORK/macs/sim"
"$SOURCE_DIR/tests/sim-run" --work "$simwork" --keep -- sh -c \
    "mkdir -p /private/var/macsim/state/admin && echo given >/private/var/macsim/state/admin/password &&
    /usr/libexec/macsim/admin \"$plant\""
expect "sim-run: the attack ran" 0 "$?"
timeout 120 "$SOURCE_DIR/tests/sim-run" --work "$simwork" -- true
expect "sim-run again on the kept tree" 0 "$?"
host_unchanged "sim-run"

# An ordinary host user: its sandbox plants the link to that user's own file.
if user_sandbox; then
    ufile="$WORK/user/file"
    echo "user file" >"$ufile"
    chown "$USER_ID:$USER_ID" "$ufile"
    rm -rf "$UTREE"
    as_user_sample() { setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups env -i PATH=/usr/bin:/bin \
        timeout 120 "$SOURCE_DIR/macsim/make-sample" "$UTREE" --variant minimal --build "$MACSIM_BUILD" >/dev/null; }
    as_user_sample
    expect "ordinary user: make-sample" 0 "$?"
    "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" sh -c \
        "ln -s '$ufile' /.clearnook-macsim-incomplete && sed -i '/^complete\$/d' /private/var/macsim/marker"
    as_user_sample
    expect "ordinary user: make-sample replaced the tree" 0 "$?"
    expect "ordinary user: the user's file is unchanged" "user file" "$(cat "$ufile")"
fi
finish
