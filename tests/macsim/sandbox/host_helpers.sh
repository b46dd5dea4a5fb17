#!/usr/bin/env bash
# The end-to-end roads' host-side helpers (scripts/lib/mac.sh, objects.sh) follow nothing the tree
# or the out folder holds: the sandbox's root and anna replace the entries the roads write, delete,
# change and read by links to a victim folder outside and by FIFOs; every helper leaves the victim
# as it was (path, type, mode, owner, size, digest), reads none of it, and ends within its limit.
# And no road reaches into a tree from the host but through them (macsim/README.md, "The
# sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root

# The roads touch a tree and the out folder only through the helpers: no host path into either,
# quoted or not, by $mac, by the tree's place under the build folder or by the out folder.
host_paths() {
    grep -nE '\$\{?mac\}?/|"\$OBJECT_MAP|macs/sim/[^" ]*/mac/|\$\{?work\}?/out/' "$@" \
        | grep -vE ':\s*(rm -f "\$OBJECT_MAP"|OBJECT_MAP="\$work/out/objects\.tsv")$'
}
planted=$(printf '%s\n' 'home="$mac/Users/anna"' 'cat $mac/private/var/macsim/events.log' \
    'ls "${mac}/Applications"' 'echo x >"$build/macs/sim/e2e-x/mac/Users/anna/x"' 'cat "$work/out/objects.tsv.seen"' \
    | host_paths - | wc -l)
expect "the check finds every planted host path into a tree" 5 "$planted"
roads=$(host_paths "$SOURCE_DIR"/tests/e2e/*.sh "$SOURCE_DIR"/scripts/lib/e2e.sh)
expect "no road reaches into a tree or out folder from the host" "" "$roads"

victim="$WORK/victim"
mkdir -p "$victim/dir"
echo victim >"$victim/file"
echo status >"$victim/status"
echo agent >"$victim/local.backup.plist"
echo trashed >"$victim/dir/x.plist"
# A root-only file laid out as a line of the object map and of the events log.
printf 'secretItem\t1\t1\t1\t1\t1\tsecret-text\n' >"$victim/secret"
chmod 600 "$victim/secret"
snapshot() {
    (cd "$victim" && find . -printf '%p %y %m %U:%G %s\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
before=$(snapshot)

# helper LIMIT FUNCTION ARGS…: a helper of the roads' libraries, run as a road runs it (host root,
# set -euo pipefail) under an outer limit: status 124 means it still waited after LIMIT seconds.
cat >"$WORK/helper.sh" <<'EOF'
set -euo pipefail
checkout=$SOURCE_DIR
source "$checkout/scripts/lib/display.sh"
source "$checkout/scripts/lib/objects.sh"
"$@"
EOF
# helper SECONDS FUNCTION ARGS…: a road's helper, ended after SECONDS (scaled); each of its
# sandbox starts has its own scaled limit, which is what ends a helper that waits on a FIFO.
helper() {
    local seconds
    seconds=$(limit "$1")
    shift
    SOURCE_DIR=$SOURCE_DIR OBJECT_MAP="$OUT/objects.tsv" MAC_LIMIT=$(limit 10) OBJECT_WAIT=3 \
        timeout -k 5 "$seconds" bash "$WORK/helper.sh" "$@" 2>"$WORK/err" </dev/null
}
# refused NAME FUNCTION ARGS…: the helper fails, within its limit (its own time limit may be what
# ended it: the status alone does not tell).
refused() {
    local name=$1 output status start=$SECONDS
    shift
    output=$(helper 60 "$@")
    status=$?
    if ((SECONDS - start >= $(limit 60))); then
        fail "$name: still waiting after its limit"
    elif ((status == 0)); then
        fail "$name: succeeded (output [$output])"
    else
        echo "ok: $name"
    fi
}

make_sample "$TREE"
set_password given
state=/private/var/macsim/state
as_root "set -e
    rm -rf $state/volume $state/spctl $state/softwareupdate && mkdir -m 777 $state/softwareupdate
    ln -s '$victim' $state/volume
    ln -s '$victim' $state/spctl
    rm -f $state/admin/delay && ln -s '$victim/file' $state/admin/delay
    mkfifo -m 666 $state/softwareupdate/list
    rm -rf /Users/anna/.Trash && ln -s '$victim/dir' /Users/anna/.Trash
    rm -rf /Users/anna/Library/LaunchAgents && ln -s '$victim' /Users/anna/Library/LaunchAgents
    mkdir -p /private/var/macsim/web && ln -s '$victim' /private/var/macsim/web/host
    rm -f /private/var/macsim/events.log && ln -s '$victim/secret' /private/var/macsim/events.log
    ln -s '$victim' /Applications/Secret.app
    cd /Applications/Notes.app/Contents && ln -s '$victim/secret' Secret && mkfifo Waiting"
mkdir -p "$OUT"
sandbox sh -c "ln -s '$victim/secret' /opt/out/objects.tsv && mkfifo /opt/out/objects.tsv.seen"

# What the roads write, delete and change.
helper 60 set_state "$TREE" volume total 500000000000
helper 60 set_state "$TREE" admin delay 20
refused "a state file that is a FIFO: set_state ends" set_state "$TREE" softwareupdate list fail
helper 60 clear_state "$TREE" spctl status
helper 60 in_mac "$TREE" chmod 0300 /Users/anna/.Trash
helper 60 in_mac "$TREE" rm -f /Users/anna/Library/LaunchAgents/local.backup.plist
echo forged | helper 60 put_file "$TREE" /private/var/macsim/web/host/forged.zip
# What they read.
refused "the events log a link: has_event" has_event "$TREE" secret-text
refused "the events log a link: events_log" events_log "$TREE"
refused "a Trash that is a link: in_trash" in_trash "$TREE" x.plist /Users/anna/x.plist
refused "the object map a link: object_line" object_line secretItem
refused "the object map a link: wait_for" wait_for secretItem
refused "the object map's twin a FIFO: was_shown" was_shown secretItem '*'
helper 60 tree_digest "$TREE" /Applications/Notes.app >/dev/null
expect "a bundle holding a link and a FIFO: tree_digest ends" 0 "$?"
first=$(helper 60 tree_digest "$TREE" /Applications/Secret.app)
echo changed >"$victim/file"
expect "a bundle that is a link: tree_digest reads nothing through it" "$first" \
    "$(helper 60 tree_digest "$TREE" /Applications/Secret.app)"
echo victim >"$victim/file"

# The events log a FIFO.
as_root "rm -f /private/var/macsim/events.log && mkfifo -m 666 /private/var/macsim/events.log"
refused "the events log a FIFO: has_event" has_event "$TREE" secret-text

expect "the victim folder is unchanged" "$before" "$(snapshot)"
finish
