# Shared by ./run and the end-to-end tests: a virtual display with OpenGL, and waiting for and
# photographing a window on it. Source it; the functions set XVFB_PID and DISPLAY.

# scaled SECONDS: a limit that only catches a hang, scaled by CLEARNOOK_TEST_TIME_FACTOR (default
# 3) as every test's limit is, so that a loaded two-core machine still passes.
scaled() {
    awk -v s="$1" -v f="${CLEARNOOK_TEST_TIME_FACTOR:-3}" 'BEGIN { if (f + 0 <= 0) f = 3; printf "%d\n", s * f + 0.5 }'
}

start_xvfb() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -displayfd picks a free display number and reports it once the server accepts clients.
    # -noreset: otherwise the server resets whenever its last client leaves (each xdotool call of a
    # wait), and drops a client connecting meanwhile; Xlib's tools try again, Qt's xcb gives up
    # with "could not connect to display".
    # What DISPLAY was, for stop_xvfb to give back: later steps must not reach for a dead display.
    XVFB_OUTER_DISPLAY=${DISPLAY-} XVFB_OUTER_TRUSTED=${MACSIM_TRUSTED_DISPLAY-}
    XVFB_OUTER_SET=${DISPLAY+set}/${MACSIM_TRUSTED_DISPLAY+set}
    XVFB_OUTER_AUTH=${XAUTHORITY-} XVFB_OUTER_AUTH_SET=${XAUTHORITY+set}
    # A cookie of its own: no other local client (another host user's) gets in. The server takes
    # every cookie of its file, whatever display an entry names; clients find it under the number
    # the server picks, added below.
    local cookie
    XVFB_AUTH=$(mktemp)
    cookie=$(mcookie)
    xauth -q -f "$XVFB_AUTH" add :0 . "$cookie"
    # It ends with the shell that started it, also when that one is killed outright and runs no trap.
    setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -noreset -screen 0 1440x900x24 +extension GLX -nolisten tcp \
        -auth "$XVFB_AUTH" 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number
    if ! read -r -t "$(scaled 20)" number <"$fifo"; then
        rm -f "$fifo"
        echo "Xvfb did not start" >&2
        return 1
    fi
    rm -f "$fifo"
    xauth -q -f "$XVFB_AUTH" add ":$number" . "$cookie"
    # Our own display holds no other window: the program may be a trusted client of it.
    export DISPLAY=":$number" MACSIM_TRUSTED_DISPLAY=":$number" XAUTHORITY=$XVFB_AUTH
}

# display_state: what became of our display, for a failure's message: whether Xvfb still runs and
# whether its socket in /tmp/.X11-unix, the only way into it from a sandbox, takes a connection
# (the host's own clients may reach it by its abstract socket even when that one is gone).
display_state() {
    local socket="/tmp/.X11-unix/X${DISPLAY#:}" answer
    if [[ -z "${XVFB_PID:-}" ]] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "Xvfb of $DISPLAY has ended"
        return
    fi
    answer=$(python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(5)
try:
    s.connect(sys.argv[1])
    print("takes connections")
except OSError as e:
    print("takes no connection: " + (e.strerror or str(e)))' "$socket" 2>&1)
    echo "Xvfb of $DISPLAY runs; its socket $socket $answer"
}

stop_xvfb() {
    if [[ -n "${XVFB_PID:-}" ]]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        case ${XVFB_OUTER_SET:-/} in set/*) export DISPLAY=$XVFB_OUTER_DISPLAY ;; *) unset DISPLAY ;; esac
        case ${XVFB_OUTER_SET:-/} in */set) export MACSIM_TRUSTED_DISPLAY=$XVFB_OUTER_TRUSTED ;; *) unset MACSIM_TRUSTED_DISPLAY ;; esac
        if [[ -n ${XVFB_OUTER_AUTH_SET:-} ]]; then export XAUTHORITY=$XVFB_OUTER_AUTH; else unset XAUTHORITY; fi
        rm -f "${XVFB_AUTH:-}"
    fi
    XVFB_PID=
}

# wait_for_window NAME SECONDS: prints the window id once a window of that exact title is mapped
# (SECONDS scaled).
# The main window opens on the overview, titled after it: "Clearnook" finds it under either title.
wait_for_window() {
    local name=$1 end id pattern
    end=$((SECONDS + $(scaled "$2")))
    pattern="^${name}\$"
    [[ $name != Clearnook ]] || pattern='^(Clearnook|.{1,2}bersicht)$'
    while ((SECONDS <= end)); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# screenshot WINDOW FILE: the window as the user sees it, for the user alone (what the program
# shows may be private): the file 0600, its folder and the screenshots folder above it 0700.
screenshot() {
    local folder
    folder=$(dirname "$2")
    (umask 077 && mkdir -p "$folder")
    chmod 700 "$folder"
    case $folder in */screenshots/*) chmod 700 "${folder%%/screenshots/*}/screenshots" ;; esac
    (umask 077 && import -window "$1" "$2") && chmod 600 "$2"
}

# screenshot_when_drawn WINDOW FILE SECONDS: waits until the window shows more than one colour
# (the first frame can take a while under a software renderer), then keeps that picture (SECONDS
# scaled).
screenshot_when_drawn() {
    local window=$1 file=$2 end colours
    end=$((SECONDS + $(scaled "$3")))
    while ((SECONDS <= end)); do
        screenshot "$window" "$file"
        colours=$(identify -format '%k' "$file" 2>/dev/null || echo 0)
        [[ "$colours" -gt 1 ]] && return 0
        sleep 0.5
    done
    return 1
}

# start_sandbox_session ARGS…: macsim/run ARGS… in the background, its pid in $sandbox; the launcher
# (and with it the sandbox) ends with the shell that started it, also when that one is killed
# outright and runs no trap. Needs $checkout.
start_sandbox_session() {
    setpriv --pdeathsig KILL -- "$checkout/macsim/run" "$@" &
    sandbox=$!
}

# stop_sandbox: ends the sandbox whose launcher pid is in $sandbox.
stop_sandbox() {
    if [[ -n "${sandbox:-}" ]]; then
        kill "$sandbox" 2>/dev/null || true
        wait "$sandbox" 2>/dev/null || true
    fi
    sandbox=
}

# end_session [STATUS]: the sandbox, then the virtual display; meant for `trap end_session EXIT`
# (STATUS: the road's own, where the trap runs something before it). A test road that passed
# leaves no sample Mac of its own (in $mac under macs/sim/, about 2 GB each) behind; a failed one
# keeps it to be looked at, and ./run's sample Mac always stays.
end_session() {
    local status=${1:-$?}
    stop_sandbox
    stop_xvfb || true
    if [[ $status -eq 0 && "${mac:-}" == */macs/sim/* && -d "$mac" ]]; then
        chmod -R u+rwX "$mac" 2>/dev/null || true
        rm -rf "$mac"
    fi
}
