# Shared by the end-to-end tests: a sample Mac's files are written from inside its sandbox, never
# by the host's tools, and read on the host only through tree-read (no link followed, a FIFO never
# waited for), so that nothing left in the tree leads them anywhere or makes them wait. Each helper
# ends within MAC_LIMIT seconds. Source it with $checkout set.

MAC_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Scaled as every test's limits are (CLEARNOOK_TEST_TIME_FACTOR, default 3).
MAC_LIMIT=${MAC_LIMIT:-$((20 * ${CLEARNOOK_TEST_TIME_FACTOR:-3}))}

# in_mac MAC COMMAND…: COMMAND as anna in the running sandbox of the tree MAC, else in a sandbox
# of its own; standard input and output are the caller's. Ended after MAC_LIMIT seconds (a sandbox
# of its own with everything in it).
in_mac() {
    local mac=$1
    shift
    if timeout -k 5 "$MAC_LIMIT" "$checkout/macsim/run" --mac "$mac" --join -- true 2>/dev/null; then
        timeout -k 5 "$MAC_LIMIT" "$checkout/macsim/run" --mac "$mac" --join -- "$@"
    else
        timeout -k 5 "$MAC_LIMIT" "$checkout/macsim/run" --mac "$mac" -- "$@"
    fi
}

# start_in_mac MAC PROGRAM [ARGS…]: PROGRAM as anna in the running sandbox of MAC, in a session of
# its own with no descriptor of the caller's, so that it lives on after in_mac's command has ended
# (what a joined command leaves in its own session ends with it); returns once it has left.
start_in_mac() {
    local mac=$1
    shift
    in_mac "$mac" sh -c '
        session() { sed "s/.*) //" "/proc/$1/stat" 2>/dev/null | cut -d" " -f4; }
        setsid "$@" </dev/null >/dev/null 2>&1 &
        started=$! own=$(session $$) i=0
        while [ "$(session "$started")" = "$own" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
        [ "$(session "$started")" != "$own" ]' sh "$@"
}

# in_mac_root MAC COMMAND…: as in_mac, as the sandbox's root.
in_mac_root() {
    local mac=$1
    shift
    if timeout -k 5 "$MAC_LIMIT" "$checkout/macsim/run" --mac "$mac" --join -- true 2>/dev/null; then
        timeout -k 5 "$MAC_LIMIT" "$checkout/macsim/run" --mac "$mac" --join --root -- "$@"
    else
        timeout -k 5 "$MAC_LIMIT" "$checkout/macsim/run" --mac "$mac" --root -- "$@"
    fi
}

# tree_read FOLDER PATH: the regular file at PATH beneath FOLDER (a tree or an out folder) on
# stdout; fails when it is missing, reached through a link or not a regular file.
tree_read() {
    timeout -k 5 "$MAC_LIMIT" python3 -I "$MAC_LIB/tree-read" "$1" "$2"
}

# set_state MAC FACILITY KEY VALUE: a state file, written as make-sample writes them (root's,
# 0666 in a folder of mode 0777), by the sandbox's root: no application starts for it.
set_state() {
    in_mac_root "$1" sh -c 'umask 0; mkdir -p "$0" && printf "%s\n" "$2" >"$0/$1"' \
        "/private/var/macsim/state/$2" "$3" "$4"
}

# clear_state MAC FACILITY KEY: back to the default.
clear_state() {
    in_mac_root "$1" rm -f "/private/var/macsim/state/$2/$3"
}

# events_log MAC: the events log.
events_log() {
    tree_read "$1" /private/var/macsim/events.log
}

# has_event MAC TEXT: whether a line of the events log holds TEXT (a trailing newline dropped).
has_event() {
    events_log "$1" | grep -F -- "${2%$'\n'}" >/dev/null
}

# mark_intro_seen MAC: the program's defaults in MAC say that its intro was seen on an earlier start.
mark_intro_seen() {
    in_mac "$1" python3 -c 'import plistlib,sys; plistlib.dump({"introGesehen": True}, open(sys.argv[1], "wb"), fmt=plistlib.FMT_BINARY)' \
        /Users/anna/Library/Preferences/de.clearnook.Clearnook.plist
}

# put_file MAC PATH: standard input into the tree's file PATH, as the sandbox's root.
put_file() {
    in_mac_root "$1" sh -c 'cat >"$0"' "$2"
}

# in_trash MAC NAME ORIGINAL: NAME is in anna's Trash and ORIGINAL (an in-tree path) is gone.
in_trash() {
    in_mac "$1" sh -c '[ -e "/Users/anna/.Trash/$0" ] && [ ! -e "$1" ] && [ ! -L "$1" ]' "$2" "$3"
}

# tree_digest MAC FOLDER: a digest of the regular files under the tree's FOLDER, their names
# listed inside and each read through tree-read (a file that cannot be read counts as "-").
tree_digest() {
    local files=()
    mapfile -t files < <(in_mac "$1" sh -c 'cd "$0" && find . -type f' "$2" | LC_ALL=C sort)
    timeout -k 5 "$MAC_LIMIT" python3 -I "$MAC_LIB/tree-read" --sha256 "$1" "${files[@]/#./$2}" | sha256sum
}
