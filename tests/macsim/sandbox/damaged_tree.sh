#!/usr/bin/env bash
# A tree or out folder that the sandbox damaged is made again by ./run's preparation (make-sample
# --if-stale, the out folder's repair, install-program), with one line saying so, and the next
# start works: each damage first stops the launcher, then no longer does (macsim/README.md, "The
# sandbox's promise"). Every start has a display of its own, so that the launcher mounts its
# socket's folder, as ./run's starts do.
#
# That display stands apart from every other on the machine, as x11.sh's do: a server started or
# ended beside it cannot take its number or remove its socket.
if [[ -z ${X11_TEST_APART-} && $(id -u) == 0 ]] && command -v Xvfb >/dev/null; then
    [[ -d /tmp/.X11-unix ]] || install -d -m 1777 /tmp/.X11-unix
    exec env X11_TEST_APART=1 unshare --mount --net --propagation private -- bash -c \
        'mount -t tmpfs -o mode=1777,size=1m x11 /tmp/.X11-unix && exec bash "$0" "$@"' "$0" "$@"
fi
source "$(dirname "$0")/fixture.sh"
require_root
binary="$MACSIM_BUILD/macsim/bin/macsim-app"
checkout=$SOURCE_DIR build=$MACSIM_BUILD
source "$SOURCE_DIR/scripts/lib/build.sh"
source "$SOURCE_DIR/scripts/lib/display.sh"
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
trap 'stop_display; cleanup' EXIT
start_xvfb >/dev/null || { fail "no display"; finish; }

# prepare: what ./run does before each start (prepare_sample_mac), on the minimal sample.
prepare() {
    timeout "$(limit 120)" "$SOURCE_DIR/macsim/make-sample" "$TREE" --variant minimal --build "$MACSIM_BUILD" \
        --if-stale && repair_out_folder "$OUT" && timeout "$(limit 120)" "$SOURCE_DIR/macsim/install-program" "$TREE" "$binary"
}
as_anna() { sandbox sh -c "$1"; }
as_tree_root() { "$RUN" --mac "$TREE" --root -- sh -c "$1"; }
# The display's folder is a mount point while the display is in: the root damages it from a start
# without one, or by moving /private/tmp aside.
as_bare_root() { env -u DISPLAY "$RUN" --mac "$TREE" --root -- sh -c "rmdir /private/tmp/.X11-unix; $1"; }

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
    "the root makes the display's folder a file" 'as_bare_root "touch /private/tmp/.X11-unix"' "sandbox true"
    "*(/private/tmp/.X11-unix is not a folder)*"
    "the root makes the display's folder a FIFO" 'as_bare_root "mkfifo /private/tmp/.X11-unix"' "sandbox true"
    "*(/private/tmp/.X11-unix is not a folder)*"
    "the root makes the display's folder a link to /usr/lib" 'as_bare_root "ln -s /usr/lib /private/tmp/.X11-unix"' \
    "sandbox true" "*(/private/tmp/.X11-unix is not a folder)*"
    "the root makes the display's folder a link to anna's home" \
    'as_bare_root "ln -s /Users/anna /private/tmp/.X11-unix"' "sandbox test -d /Users/anna/Library"
    "*(/private/tmp/.X11-unix is not a folder)*"
    "anna fills her tree past its bound" \
    'rm -f "$TREE.macsim-start" && MACSIM_TREE_GROWTH=4000000 sandbox sh -c "head -c 3000000 /dev/urandom >/Users/anna/fill && head -c 3000000 /dev/urandom >/Users/anna/more && exec sleep 1000"; [[ $? == 137 ]]' \
    "MACSIM_TREE_GROWTH=4000000 sandbox true" "*(it grew past what it may hold)*"
    "the root moves /private/tmp aside in a running sandbox, the display's folder then a link" \
    'as_tree_root "mv /private/tmp /private/tmp.away && mkdir -m 1777 /private/tmp && ln -s /Users/anna /private/tmp/.X11-unix"' \
    "sandbox test -d /Users/anna/Library" "*(/private/tmp/.X11-unix is not a folder)*"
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
    # One line says it; the lines indented under it tell how the making goes.
    expect "$name: said in one line" 1 "$(grep -c "^[^ ]" <<<"$said")"
    rm -f "$OUT/ran"
    sandbox sh -c 'touch /opt/out/ran && ls /Applications/Clearnook.app/Contents/MacOS /private/tmp/.X11-unix &&
        test -d /Users/anna/Library' >"$WORK/started" 2>&1
    expect "$name: the next start works, with its display" "0 /Applications/Clearnook.app/Contents/MacOS:
Clearnook

/private/tmp/.X11-unix:
X${DISPLAY#:}" "$? $(cat "$WORK/started")"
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
