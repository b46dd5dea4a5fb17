# Shared by the end-to-end tests: a sample Mac's files are read and written from inside its
# sandbox, never by the host's tools, so that nothing left in the tree (a link to a host file, a
# FIFO) leads them anywhere or makes them wait. Source it with $checkout set.

# in_mac MAC COMMAND…: COMMAND as anna in the running sandbox of the tree MAC, else in a sandbox
# of its own; standard input and output are the caller's.
in_mac() {
    local mac=$1
    shift
    if "$checkout/macsim/run" --mac "$mac" --join -- true 2>/dev/null; then
        "$checkout/macsim/run" --mac "$mac" --join -- "$@"
    else
        "$checkout/macsim/run" --mac "$mac" -- "$@"
    fi
}

# mark_intro_seen MAC: the program's defaults in MAC say that its intro was seen on an earlier start.
mark_intro_seen() {
    in_mac "$1" python3 -c 'import plistlib,sys; plistlib.dump({"introGesehen": True}, open(sys.argv[1], "wb"), fmt=plistlib.FMT_BINARY)' \
        /Users/anna/Library/Preferences/de.clearnook.Clearnook.plist
}
