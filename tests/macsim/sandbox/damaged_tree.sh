#!/usr/bin/env bash
# A tree or out folder that the sandbox damaged is made again by ./run's preparation (make-sample
# --if-stale, the out folder's repair, install-program), with one line saying so, and the next
# start works: each damage first stops the launcher, then no longer does (macsim/README.md, "The
# sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
binary="$MACSIM_BUILD/macsim/bin/macsim-app"
checkout=$SOURCE_DIR build=$MACSIM_BUILD
source "$SOURCE_DIR/scripts/lib/build.sh"

# prepare: what ./run does before each start (prepare_sample_mac), on the minimal sample.
prepare() {
    timeout "$(limit 120)" "$SOURCE_DIR/macsim/make-sample" "$TREE" --variant minimal --build "$MACSIM_BUILD" \
        --if-stale && repair_out_folder "$OUT" && timeout "$(limit 120)" "$SOURCE_DIR/macsim/install-program" "$TREE" "$binary"
}
as_anna() { sandbox sh -c "$1"; }
as_tree_root() { "$RUN" --mac "$TREE" --root -- sh -c "$1"; }

prepare >/dev/null
expect "a fresh tree: prepared" 0 "$?"
# Quadruples: name, how it is damaged, what then fails as it is, what the preparation says.
cases=(
    "anna opens her out folder to everyone" 'as_anna "chmod 777 /opt/out"' "sandbox true"
    "*out folder $OUT had mode 777*"
    "the root moves /Users away" 'as_tree_root "mv /Users /Users.away"' "sandbox true"
    "*again: it is damaged (/Users is missing)*"
    "the root makes /opt/out a link to /" 'as_tree_root "rmdir /opt/out && ln -s / /opt/out"' "sandbox true"
    "*(/opt/out is not a folder)*"
    "the root makes /Applications a link" 'as_tree_root "mv /Applications /Apps && ln -s /Apps /Applications"' \
    '"$SOURCE_DIR/macsim/install-program" "$TREE" "$binary"' "*(/Applications is not a folder)*"
    "the root protects a missing path" 'as_tree_root "echo /Library/Nowhere >/private/var/macsim/protected"' \
    "sandbox true" "*protected lists /Library/Nowhere, which is missing*"
    "the root protects a path through a link" \
    'as_tree_root "touch /private/tmp/x && echo /tmp/x >/private/var/macsim/protected"' "sandbox true"
    "*protected lists /tmp/x, which is missing or reached through a link*"
)
for ((i = 0; i < ${#cases[@]}; i += 4)); do
    name=${cases[i]}
    eval "${cases[i + 1]}" >/dev/null 2>&1
    expect "$name: it was damaged" 0 "$?"
    eval "${cases[i + 2]}" >/dev/null 2>&1
    [[ $? -ne 0 ]] || fail "$name: nothing fails on the damaged tree (the case shows nothing)"
    said=$(prepare 2>&1)
    expect "$name: prepared" 0 "$?"
    expect_match "$name: one line says what was made again" "${cases[i + 3]}" "$said"
    expect "$name: said in one line" 1 "$(grep -c . <<<"$said")"
    rm -f "$OUT/ran"
    sandbox sh -c 'touch /opt/out/ran && ls /Applications/Clearnook.app/Contents/MacOS' >"$WORK/started" 2>&1
    expect "$name: the next start works" "0 Clearnook" "$? $(cat "$WORK/started")"
    [[ -e $OUT/ran ]] || fail "$name: the command did not run"
    expect "$name: a prepared tree stays" "" "$(prepare 2>&1)"
done

# anna nests folders in her installed bundle deeper than any recursion goes.
as_anna 'cd /Applications/Clearnook.app/Contents && python3 -c "
import os
for _ in range(3000):
    os.mkdir(\"d\")
    os.chdir(\"d\")
"'
expect "3,000 nested folders: made" 0 "$?"
timeout "$(limit 120)" "$SOURCE_DIR/macsim/install-program" "$TREE" "$binary" 2>"$WORK/err"
expect "3,000 nested folders: installed again" "0 " "$? $(tail -n 1 "$WORK/err")"
expect "3,000 nested folders: gone" "" "$(sandbox ls /Applications/Clearnook.app/Contents | grep -x d)"
finish
