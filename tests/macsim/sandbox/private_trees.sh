#!/usr/bin/env bash
# Only the invoking user reaches a tree. Inside, the sandbox's root (in an ordinary user's sandbox,
# that user) makes a setuid copy of python under /Users/Shared; on the host another user can
# neither run it nor plant a link in the tree. The trees of the sim tests (tests/sim-run) and of
# ./run (make-sample makes missing folders) lie in folders of mode 0700, and make-sample and the
# launcher refuse a tree in any other folder (macsim/README.md, "The sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
python=$(readlink -f /usr/bin/python3)
other=65533
# as_other_user COMMAND…: a host user who never entered any sandbox, 10 s at most.
as_other_user() { timeout "$(limit 10)" setpriv --reuid="$other" --regid="$other" --clear-groups env -i PATH=/usr/bin:/bin "$@"; }
# unreachable NAME TREE FILE: the other user can neither run FILE (a path inside TREE) nor write TREE.
unreachable() {
    local out
    out=$(as_other_user "$2/$3" -c 'import os; print("ran as", os.geteuid())' 2>&1)
    [[ $out != *"ran as"* ]] && echo "ok: $1: another user cannot run it" || fail "$1: another user ran it: $out"
    # With it, the note of an unfinished tree linked to a host file, for make-sample to overwrite.
    as_other_user "$2/$3" -c "import os; os.symlink('/etc/hostname', '$2/.clearnook-macsim-incomplete')" 2>/dev/null
    as_other_user ln -s /etc/hostname "$2/.clearnook-macsim-incomplete" 2>/dev/null
    [[ ! -L $2/.clearnook-macsim-incomplete ]] && echo "ok: $1: another user cannot plant a link" \
        || fail "$1: another user planted a link in the tree"
    rm -f "$2/.clearnook-macsim-incomplete"
}
setuid_copy="mkdir -p /private/var/macsim/state/admin && echo given >/private/var/macsim/state/admin/password &&
    /usr/libexec/macsim/admin 'cp $python /Users/Shared/py && chmod 4755 /Users/Shared/py'"

# A sim test's tree, where clearnook_add_sim_test puts it.
sim="$MACSIM_BUILD/macs/sim/macsim_sandbox_private_trees"
trap 'rm -rf "$sim"; cleanup' EXIT
rm -rf "$sim"
timeout "$(limit 120)" "$SOURCE_DIR/tests/sim-run" --work "$sim" --keep -- sh -c "$setuid_copy"
expect "sim-run: the setuid copy was made" "4755 $BASE" "$(stat -c '%a %u' "$sim/mac/Users/Shared/py")"
expect "sim-run: the trees' folders are private" "700 700" \
    "$(stat -c %a "$MACSIM_BUILD/macs") $(stat -c %a "$sim")"
unreachable "sim-run" "$sim/mac" Users/Shared/py

# Through --join.
"$RUN" --mac "$sim/mac" --out "$OUT" sleep 1000 &
STARTED_PIDS+=($!)
wait_until "$RUN" --mac "$sim/mac" --join true || fail "could not join the sandbox"
"$RUN" --mac "$sim/mac" --join /usr/libexec/macsim/admin "cp $python /Users/Shared/py2 && chmod 4755 /Users/Shared/py2"
expect "--join: the setuid copy was made" 4755 "$(stat -c %a "$sim/mac/Users/Shared/py2")"
unreachable "--join" "$sim/mac" Users/Shared/py2

# make-sample makes the folders on the way to a new tree private, as for ./run's <build>/macs/sample-mac.
mkdir -m 755 "$WORK/build"
make_sample "$WORK/build/macs/sample-mac"
expect "make-sample: new folders on the way are private" "755 700" \
    "$(stat -c %a "$WORK/build") $(stat -c %a "$WORK/build/macs")"

# Trees in any other folder are refused, with the reason, by make-sample and by the launcher.
mkdir -p -m 755 "$WORK/open"
cp -a "$WORK/build/macs/sample-mac" "$WORK/open/mac"
mkdir -m 700 "$WORK/others"
chown "$other" "$WORK/others"
# Pairs: name, tree.
refused=("a folder of mode 0755" "$WORK/open/mac" "another user's folder" "$WORK/others/mac")
for ((i = 0; i < ${#refused[@]}; i += 2)); do
    make_sample "${refused[i + 1]}" 2>"$WORK/err"
    expect "make-sample refuses ${refused[i]}" 2 "$?"
    expect_match "make-sample says why" "*must be your folder with mode 0700*" "$(cat "$WORK/err")"
done
"$RUN" --mac "$WORK/open/mac" --out "$OUT" true 2>"$WORK/err"
expect "the launcher refuses a tree in a folder of mode 0755" 2 "$?"
expect_match "the launcher says why" "*must be yours with mode 0700*" "$(cat "$WORK/err")"
timeout "$(limit 60)" "$SOURCE_DIR/macsim/install-program" "$WORK/open/mac" "$MACSIM_BUILD/macsim/bin/macsim-app" 2>/dev/null
expect "install-program refuses it too" 2 "$?"

# An ordinary host user: its own setuid copy, unreachable for a second user; its tools refuse an
# open folder too.
if user_sandbox; then
    "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" sh -c "cp $python /private/tmp/py && chmod 4755 /private/tmp/py"
    expect "ordinary user: the setuid copy was made" "4755 $USER_ID" "$(stat -c '%a %u' "$UTREE/private/tmp/py")"
    unreachable "ordinary user" "$UTREE" private/tmp/py
    mkdir -m 755 "$WORK/user/open"
    chown "$USER_ID:$USER_ID" "$WORK/user/open"
    setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups env -i PATH=/usr/bin:/bin \
        timeout "$(limit 120)" "$SOURCE_DIR/macsim/make-sample" "$WORK/user/open/mac" --variant minimal --build "$MACSIM_BUILD" 2>/dev/null
    expect "ordinary user: make-sample refuses a folder of mode 0755" 2 "$?"
    mv "$UTREE" "$WORK/user/open/mac"
    "${USER_RUN[@]}" --mac "$WORK/user/open/mac" --out "$UOUT" true 2>/dev/null
    expect "ordinary user: the launcher refuses it" 2 "$?"
fi
finish
