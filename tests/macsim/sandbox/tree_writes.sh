#!/usr/bin/env bash
# What the command changes, it changes in the tree, and only there: one file system, where a
# deletion removes the tree's file and never a host file of the same name.
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
set_password given

name="macsim-victim-$$-$RANDOM"
host_file="/tmp/$name" # the host's /tmp: the path that /tmp would mean without the sandbox
cleanup_host() { rm -f "$host_file"; }
trap 'cleanup_host; cleanup' EXIT
echo host >"$host_file"

# Pairs: file inside (created in the tree from the host first), who deletes it.
cases=(
    "/tmp/$name" anna
    "/private/tmp/$name.2" anna
    "/Users/anna/$name" anna
    "/Library/$name" root
    "/Applications/$name" root
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    inside=${cases[i]}
    in_tree="$TREE$(sed 's,^/tmp/,/private/tmp/,' <<<"$inside")"
    echo tree >"$in_tree"
    if [[ ${cases[i + 1]} == anna ]]; then
        chown "$((BASE + 501)):$((BASE + 20))" "$in_tree"
        sandbox sh -c "grep -q tree '$inside' && rm '$inside'"
    else
        as_root "grep -q tree '$inside' && rm '$inside'"
    fi
    expect "$inside: deleted by ${cases[i + 1]}" 0 "$?"
    expect "$inside: gone from the tree" gone "$([[ -e $in_tree ]] && echo still there || echo gone)"
done
expect "host file of the same name untouched" host "$(cat "$host_file")"

# Writes land in the tree, owned by the writer's host id.
sandbox sh -c 'echo note >/Users/anna/Notes.txt'
expect "anna's file in the tree" note "$(cat "$TREE/Users/anna/Notes.txt")"
expect "anna's file owner" "$((BASE + 501))" "$(stat -c %u "$TREE/Users/anna/Notes.txt")"

# Moving between /Applications, the home and /tmp is a rename on the tree's one file system.
inode=$(stat -c %i "$TREE/Applications/Sleeper.app")
as_root 'mv /Applications/Sleeper.app /Users/anna/Sleeper.app && mv /Users/anna/Sleeper.app /tmp/Sleeper.app'
expect "moved application keeps its inode" "$inode" "$(stat -c %i "$TREE/private/tmp/Sleeper.app" 2>/dev/null)"
expect "one file system" 1 "$(sandbox sh -c 'stat -c %d / /Applications /Users/anna /private/tmp /tmp/ /private/var' | sort -u | wc -l)"
finish
