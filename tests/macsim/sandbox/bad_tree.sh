#!/usr/bin/env bash
# A missing or damaged tree is refused with a message and status 2, before anything runs.
source "$(dirname "$0")/fixture.sh"
make_tree "$TREE"
cp -a "$TREE" "$WORK/good"

# Pairs: name, what is done to a fresh copy of the tree (in $TREE).
cases=(
    "tree missing" 'rm -rf "$TREE"'
    "tree is a file" 'rm -rf "$TREE" && touch "$TREE"'
    "marker missing" 'rm "$TREE/private/var/macsim/marker"'
    "marker empty" ': >"$TREE/private/var/macsim/marker"'
    "marker of another version" 'echo "clearnook-macsim-tree 2" >"$TREE/private/var/macsim/marker"'
    "marker on a later line only" 'printf "x\nclearnook-macsim-tree 1\n" >"$TREE/private/var/macsim/marker"'
    "Users missing" 'rm -rf "$TREE/Users"'
    "private/tmp missing" 'rm -rf "$TREE/private/tmp"'
    "private/tmp a link out of the tree" 'rm -rf "$TREE/private/tmp" && ln -s /tmp "$TREE/private/tmp"'
    "private/var missing" 'rm -rf "$TREE/private/var"'
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    rm -rf "$TREE" "$OUT/ran"
    cp -a "$WORK/good" "$TREE"
    eval "${cases[i + 1]}"
    message=$(sandbox sh -c 'touch /opt/out/ran' 2>&1)
    status=$?
    expect "${cases[i]}: status" 2 "$status"
    expect_match "${cases[i]}: message names the tree" "macsim: *$TREE*" "$message"
    [[ ! -e $OUT/ran ]] || fail "${cases[i]}: the command ran"
done

# The good tree itself is accepted (the table above is not failing for another reason).
rm -rf "$TREE"
cp -a "$WORK/good" "$TREE"
sandbox sh -c 'touch /opt/out/ran'
expect "good tree: status" 0 "$?"
expect "good tree: the command ran" yes "$([[ -e $OUT/ran ]] && echo yes)"

message=$(MACSIM_BUILD="$WORK/no-build" "$RUN" --mac "$TREE" true 2>&1)
expect "launcher not built: status" 2 "$?"
expect_match "launcher not built: says to build first" "*build it first*" "$message"
finish
