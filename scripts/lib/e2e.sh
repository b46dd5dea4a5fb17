# Shared by the end-to-end roads: the prologue every road begins with and the checks they share.
# A road sets $checkout, sources this file and calls e2e_begin; the sample Mac is touched only from
# inside its sandbox (mac.sh), the program is driven through its object map (objects.sh).

# As root, the road runs with its virtual display apart from every other X server on the machine:
# a mount namespace whose /tmp/.X11-unix is its own and a network namespace whose abstract sockets
# are its own. Otherwise a server started beside it on the same number (one that finds no lock, as
# -displayfd servers take none) replaces the display's socket file and removes it as it gives up,
# and the program started next in the sandbox reaches another server or none.
if [[ -z ${E2E_APART-} && $(id -u) == 0 ]]; then
    [[ -d /tmp/.X11-unix ]] || install -d -m 1777 /tmp/.X11-unix
    exec env E2E_APART=1 unshare --mount --net --propagation private -- bash -c \
        'mount -t tmpfs -o mode=1777,size=1m x11 /tmp/.X11-unix && exec bash "$0" "$@"' "$0" "$@"
fi

source "$checkout/scripts/lib/display.sh"
source "$checkout/scripts/lib/objects.sh"

build="${MACSIM_BUILD:-$checkout/build}"
# Paths inside the sample Mac.
program=/Applications/Clearnook.app/Contents/MacOS/Clearnook
home=/Users/anna
state=/private/var/macsim/state

sandbox=
window=
step=0
# install-program's options (e.g. --release): a road sets them before e2e_begin.
install_options=()
# Set where the road starts the program as on its first start, with the intro.
with_intro=
# Set where the road starts the program as ./run typed in a terminal does: the launcher's output
# is a terminal, so the program gets a pseudo-terminal of its own as its controlling terminal.
in_terminal=

# fail TEXT: ends the road with TEXT, keeping a picture of the screen and the program's last words.
fail() {
    echo "$*" >&2
    if [[ -n "${DISPLAY:-}" && -n "${shots:-}" ]]; then
        import -window root "$shots/failed.png" 2>/dev/null || true
    fi
    tail -n 20 "${work:-/nonexistent}"/program*.log >&2 2>/dev/null || true
    exit 1
}

# shot NAME: the window, numbered in the road's order.
shot() {
    step=$((step + 1))
    screenshot "$window" "$shots/$(printf %02d $step)-$1.png"
}

# event TEXT: the events log holds a line with TEXT.
event() { has_event "$mac" "$1" || fail "no event '$1' in the events log"; }

# shows_text TEXT: whether any item shown now reads TEXT.
shows_text() {
    local - map line rest IFS=$'\n'
    map=$(object_map) || return 1
    # A trace of every line would drown the road's own.
    set -f +x
    for line in $map; do
        rest=${line#*$'\t'*$'\t'*$'\t'*$'\t'*$'\t'*$'\t'}
        [[ ${rest%%$'\t'*} == *"$1"* ]] && return 0
    done
    return 1
}

# expect_shown TEXT: an item comes to read TEXT soon.
expect_shown() {
    local end=$((SECONDS + $(scaled 5)))
    while ((SECONDS <= end)); do
        shows_text "$1" && return 0
        nap 0.1
    done
    fail "nothing reads '$1'"
}

# e2e_mac [VARIANT]: a fresh sample Mac (make-sample's --variant VARIANT) at $mac with the program
# installed and (unless $with_intro is set) its intro seen on an earlier start.
e2e_mac() {
    "$checkout/macsim/make-sample" "$mac" ${1:+--variant "$1"} --build "$build" >/dev/null
    "$checkout/macsim/install-program" "$mac" "$build/Clearnook" "${install_options[@]}"
    if [[ -z "$with_intro" ]]; then
        mark_intro_seen "$mac"
    fi
}

# e2e_program [LABEL [macsim/run options…]]: starts the program with its object map, waits for
# its window and keeps the first picture (00-start.png, or LABEL-start.png with its log in
# program-LABEL.log).
e2e_program() {
    local label=${1-}
    shift || true
    rm -rf "$work/out"
    OBJECT_MAP="$work/out/objects.tsv"
    local terminal=()
    [[ -z $in_terminal ]] || terminal=("$checkout/scripts/lib/in-terminal")
    "${terminal[@]}" "$checkout/macsim/run" --mac "$mac" --out "$work/out" --env CLEARNOOK_OBJECT_MAP=/opt/out/objects.tsv "$@" \
        -- "$program" >"$work/program${label:+-$label}.log" 2>&1 &
    sandbox=$!
    window=$(wait_for_window Clearnook 60) || fail "no window titled Clearnook appeared ($(display_state))"
    screenshot_when_drawn "$window" "$shots/${label:-00}-start.png" 60 || fail "the window stayed empty"
}

# e2e_begin NAME [VARIANT] [-- macsim/run options…]: the road NAME's folders (build/e2e/NAME,
# build/screenshots/NAME, the sample Mac in build/macs/sim/e2e-NAME), the sample Mac (e2e_mac),
# then the road's prepare_mac if it has one (what the program must find at its start), the
# virtual display and the program (e2e_program). The session ends with the road.
e2e_begin() {
    local name=$1 variant=
    shift
    if [[ $# -gt 0 && $1 != -- ]]; then
        variant=$1
        shift
    fi
    [[ $# -eq 0 ]] || shift
    work="$build/e2e/$name"
    shots="$build/screenshots/$name"
    mac="$build/macs/sim/e2e-$name/mac"
    trap end_session EXIT
    rm -rf "$shots"
    mkdir -p "$work" "$shots"
    e2e_mac "$variant"
    if declare -F prepare_mac >/dev/null; then
        prepare_mac
    fi
    start_xvfb
    e2e_program "" "$@"
}
