# Shared by the end-to-end tests: find, click and type into controls by their objectName, through
# the map the program keeps while CLEARNOOK_OBJECT_MAP names a file (src/app/ObjectMap.h). Source
# it after display.sh and set OBJECT_MAP to the host's path of that file. A NAME matches an item
# whose path is NAME or ends in "/NAME"; an optional TEXT must equal the item's text.
# The program's state runs ahead of the screen: an item is in the map as soon as it exists, but a
# click lands on what is drawn. So the actions (click_on, type_into, wheel_over) wait until the
# map calls the item drawn (its tenth field), and each waits for what it caused before going on.

source "$(dirname "${BASH_SOURCE[0]}")/mac.sh"

# The waits' limit in seconds, scaled (display.sh's `scaled`).
OBJECT_WAIT=${OBJECT_WAIT:-20}

# object_map [SUFFIX]: the map's text (or its twin's, OBJECT_MAP + SUFFIX), at most 16 MiB. The
# program inside writes it into the out folder: read without following a link or waiting on a FIFO
# (the out folder itself is a mount point inside, so only the file's own name can be swapped).
# With nonblock, dd cannot wait on a FIFO, and inside the sandbox no device can be made, so it
# needs no timeout; one process, as the waits ask ten times a second.
object_map() {
    dd if="$OBJECT_MAP${1-}" iflag=nofollow,nonblock bs=1M count=16 status=none 2>/dev/null
}

# A pipe only this shell holds both ends of: reading it with a timeout is a sleep without a process.
exec {OBJECT_NAP_FD}<> <(:)

# nap SECONDS: sleeps without starting a process.
nap() {
    read -r -t "$1" -u "$OBJECT_NAP_FD" _ || true
}

# find_object NAME [TEXT]: sets OBJECT_FOUND to the map's first line for that item, if it is
# shown now; in this shell, so that the waits start no process but the read.
find_object() {
    local - map line path rest IFS=$'\n'
    OBJECT_FOUND=
    map=$(object_map) || return 1
    # A trace of every line would drown the road's own.
    set -f +x
    for line in $map; do
        path=${line%%$'\t'*}
        [[ $path == "$1" || $path == */"$1" ]] || continue
        if [[ -n ${2+1} ]]; then
            # The text is the seventh field: what follows the sixth tab.
            rest=${line#*$'\t'*$'\t'*$'\t'*$'\t'*$'\t'*$'\t'}
            [[ ${rest%%$'\t'*} == "$2" ]] || continue
        fi
        OBJECT_FOUND=$line
        return 0
    done
    return 1
}

# object_line NAME [TEXT]: the map's first line for that item, if it is shown now.
object_line() {
    find_object "$@" && printf '%s\n' "$OBJECT_FOUND"
}

# was_shown NAME PATTERN: whether the item was ever drawn with a text matching the glob PATTERN,
# however briefly (the map's ".seen" twin); prints the first such text.
was_shown() {
    local seen path text
    seen=$(object_map .seen) || return 1
    while IFS=$'\t' read -r path text; do
        if [[ ("$path" == "$1" || "$path" == */"$1") && "$text" == $2 ]]; then
            echo "$text"
            return 0
        fi
    done <<<"$seen"
    return 1
}

# wait_for NAME [TEXT]: waits until the item is shown and enabled; prints its line.
wait_for() {
    local limit enabled
    limit=$(scaled "$OBJECT_WAIT")
    local end=$((SECONDS + limit))
    while ((SECONDS <= end)); do
        if find_object "$@"; then
            IFS=$'\t' read -r _ _ _ _ _ enabled _ <<<"$OBJECT_FOUND"
            if [[ $enabled == 1 ]]; then
                echo "$OBJECT_FOUND"
                return 0
            fi
        fi
        nap 0.1
    done
    echo "no enabled item '$1'${2+ with the text '$2'} was shown within $limit s" >&2
    return 1
}

# settle: waits until the map has stayed the same for a moment, so that a list the wheel flicked
# has come to rest before the next look or click (at most 5 s, scaled).
settle() {
    local before after limit
    limit=$(scaled 5)
    local end=$((SECONDS + limit))
    before=$(object_map) || return 1
    while ((SECONDS <= end)); do
        nap 0.3
        after=$(object_map) || return 1
        [[ "$after" == "$before" ]] && return 0
        before=$after
    done
    return 0
}

# eventually COMMAND…: runs COMMAND until it succeeds, for at most the usual limit (OBJECT_WAIT,
# scaled): what a click or a key caused may come late on a loaded machine. Fails past the limit.
eventually() {
    local end=$((SECONDS + $(scaled "$OBJECT_WAIT")))
    until "$@"; do
        ((SECONDS <= end)) || return 1
        nap 0.1
    done
}

# wait_gone NAME [TEXT]: waits until the item is no longer shown.
wait_gone() {
    local limit
    limit=$(scaled "$OBJECT_WAIT")
    local end=$((SECONDS + limit))
    while ((SECONDS <= end)); do
        find_object "$@" || return 0
        nap 0.1
    done
    echo "the item '$1' was still shown after $limit s" >&2
    return 1
}

# text_of NAME: the item's text, once it is shown.
text_of() {
    local line
    line=$(wait_for "$1") || return 1
    cut -f7 <<<"$line"
}

# wait_drawn NAME [TEXT]: waits until the item is shown, enabled and drawn where the map says (it
# stood still for a frame that reached the screen, outside a popup's opening); prints its line.
wait_drawn() {
    local limit enabled drawn last=
    limit=$(scaled "$OBJECT_WAIT")
    local end=$((SECONDS + limit))
    while ((SECONDS <= end)); do
        if find_object "$@"; then
            last=$OBJECT_FOUND
            # Tabs as IFS would fold the empty fields before it.
            IFS=$'\x1f' read -r _ _ _ _ _ enabled _ _ _ drawn _ <<<"${OBJECT_FOUND//$'\t'/$'\x1f'}"
            if [[ $enabled == 1 && $drawn == d ]]; then
                echo "$OBJECT_FOUND"
                return 0
            fi
        fi
        nap 0.1
    done
    if [[ -z $last ]]; then
        echo "no enabled item '$1'${2+ with the text '$2'} was shown within $limit s" >&2
    else
        echo "the item '$1'${2+ with the text '$2'} was not both enabled and drawn at its place within $limit s; the map's last line: ${last//$'\t'/ | }" >&2
    fi
    return 1
}

# click_on NAME [TEXT]: clicks the middle of the item's visible part once it is drawn there, then
# waits (the usual limit) until the program tells it took the click (the map's ".clicks" twin): a
# busy program reads its input late, and a click that went to another window never reaches it.
click_on() {
    local line x y w h before limit
    line=$(wait_drawn "$@") || return 1
    IFS=$'\t' read -r _ x y w h _ <<<"$line"
    before=$(object_map .clicks) || true
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    limit=$(scaled "$OBJECT_WAIT")
    local end=$((SECONDS + limit))
    while [[ "$(object_map .clicks)" == "$before" ]]; do
        if ((SECONDS > end)); then
            local under
            under=$(xdotool getmouselocation 2>/dev/null | sed -n 's/.*window:\([0-9]*\).*/\1/p')
            echo "clicked '$1' at $((x + w / 2)),$((y + h / 2)); the program took no click within $limit s;" \
                "the window under the pointer: ${under:-none} '$(xdotool getwindowname "${under:-0}" 2>/dev/null)'" >&2
            return 1
        fi
        nap 0.05
    done
    nap "${CLICK_PAUSE:-0.4}"
}

# type_into NAME TEXT: replaces the text of a field with TEXT.
type_into() {
    click_on "$1" || return 1
    xdotool key ctrl+a
    xdotool type --delay 20 -- "$2"
}

# wheel_over NAME BUTTON [CLICKS]: turns the wheel CLICKS times (one by default: several at once
# can carry a row past the view between two looks) over the middle of the item (4 up, 5 down),
# then waits until what it moved has come to rest. Unless the view said it stood at that end
# before the turn, the turn must move something: the map is watched for that with the usual
# limit, as a busy program may take a while to follow the wheel.
wheel_over() {
    local line x y w h ends before limit
    line=$(wait_drawn "$1") || return 1
    IFS=$'\x1f' read -r _ x y w h _ _ _ _ _ ends <<<"${line//$'\t'/$'\x1f'}"
    before=$(object_map) || return 1
    # Its end as read now, not in the look above: a glide may have reached the end in between,
    # and a turn at the end moves nothing.
    if find_object "$1"; then
        IFS=$'\x1f' read -r _ _ _ _ _ _ _ _ _ _ ends <<<"${OBJECT_FOUND//$'\t'/$'\x1f'}"
    fi
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click --repeat "${3:-1}" --delay 30 "$2"
    if [[ ! ($2 == 5 && $ends == *b* || $2 == 4 && $ends == *t*) ]]; then
        limit=$(scaled "$OBJECT_WAIT")
        local end=$((SECONDS + limit))
        while [[ "$(object_map)" == "$before" ]]; do
            if ((SECONDS > end)); then
                echo "turned the wheel ${3:-1} time(s) $([[ $2 == 5 ]] && echo down || echo up) over '$1', which did not stand at that end (${ends:-no end told}); nothing moved within $limit s" >&2
                return 1
            fi
            nap 0.1
        done
    fi
    settle
}

# at_end NAME: whether the scrolling view NAME stands at its end, as drawn.
at_end() {
    local line ends
    line=$(wait_drawn "$1") || return 1
    IFS=$'\x1f' read -r _ _ _ _ _ _ _ _ _ _ ends <<<"${line//$'\t'/$'\x1f'}"
    [[ $ends == *b* ]]
}

# at_top NAME: whether the scrolling view NAME stands at its top, as drawn.
at_top() {
    local line ends
    line=$(wait_drawn "$1") || return 1
    IFS=$'\x1f' read -r _ _ _ _ _ _ _ _ _ _ ends <<<"${line//$'\t'/$'\x1f'}"
    [[ $ends == *t* ]]
}

# to_top PANE [CLICKS]: turns the wheel up over PANE, CLICKS (20) at a time, until the view says
# it stands at its top: a busy program may scroll less per turn than asked, so a fixed number of
# turns does not make sure of it. Fails past the usual limit, saying so.
to_top() {
    local limit
    limit=$(scaled "$OBJECT_WAIT")
    local end=$((SECONDS + limit))
    until at_top "$1"; do
        if ((SECONDS > end)); then
            echo "turned the wheel up over '$1' for $limit s; it never stood at its top" >&2
            return 1
        fi
        wheel_over "$1" 4 "${2:-20}" || return 1
    done
}

# wheel_down_until PANE CLICKS COMMAND…: turns the wheel down over PANE, CLICKS at a time, until
# COMMAND succeeds. It gives up where the view says it stands at its end, not after a number of
# turns: a busy program may scroll less per turn than asked. A limit of six times the usual one
# (scaled) stops a view that never says so. Says why it gave up.
wheel_down_until() {
    local pane=$1 clicks=$2 limit
    shift 2
    limit=$(scaled $((OBJECT_WAIT * 6)))
    local end=$((SECONDS + limit))
    until "$@"; do
        # The end is read once the view stands still, in a later map than the look before: what
        # that map shows is looked at once more before giving up.
        if at_end "$pane"; then
            "$@" && return 0
            echo "'$pane' was turned down to its end" >&2
            return 1
        fi
        if ((SECONDS > end)); then
            echo "'$pane' was turned down for $limit s and never said it stood at its end" >&2
            return 1
        fi
        wheel_over "$pane" 5 "$clicks" || return 1
    done
}

# wheel_to_end PANE [CLICKS]: turns the wheel down over PANE, CLICKS (15) at a time, until it
# stands at its end.
wheel_to_end() {
    wheel_down_until "$1" "${2:-15}" at_end "$1"
}

# reveal_by_wheel TARGET PANE [CLICKS]: turns the wheel down over PANE, CLICKS (3) at a time,
# until TARGET is shown, then waits until it is enabled; returns once the pane stands still, as a
# click on a gliding pane only stops it.
reveal_by_wheel() {
    settle
    wheel_down_until "$2" "${3:-3}" find_object "$1" || {
        echo "'$2' shows no '$1'" >&2
        return 1
    }
    wait_for "$1" >/dev/null || return 1
    settle
}
