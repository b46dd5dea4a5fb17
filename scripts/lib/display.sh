# Shared by ./run and the end-to-end tests: a virtual display with OpenGL or a nested one on the
# desktop, and waiting for and photographing a window on it. Source it; the functions set DISPLAY.

display_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# scaled SECONDS: a limit that only catches a hang, scaled by CLEARNOOK_TEST_TIME_FACTOR (default
# 3) as every test's limit is, so that a loaded two-core machine still passes.
scaled() {
    awk -v s="$1" -v f="${CLEARNOOK_TEST_TIME_FACTOR:-3}" 'BEGIN { if (f + 0 <= 0) f = 3; printf "%d\n", s * f + 0.5 }'
}

# start_display_server SERVER ARGS…: an X server of our own (Xvfb, or Xephyr in a window on
# $DISPLAY) that takes only clients with its cookie; sets DISPLAY_SERVER_PID, and DISPLAY,
# XAUTHORITY and MACSIM_TRUSTED_DISPLAY to it (stop_display gives the earlier ones back).
start_display_server() {
    local server=$1 fifo cookie number
    shift
    # A nested display follows its window, which the user may resize as any other.
    [[ $server != Xephyr ]] || set -- -resizeable "$@"
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # What DISPLAY was, for stop_display to give back: later steps must not reach for a dead display.
    OUTER_DISPLAY=${DISPLAY-} OUTER_TRUSTED=${MACSIM_TRUSTED_DISPLAY-}
    OUTER_SET=${DISPLAY+set}/${MACSIM_TRUSTED_DISPLAY+set}
    OUTER_AUTH=${XAUTHORITY-} OUTER_AUTH_SET=${XAUTHORITY+set}
    # A cookie of its own: no other local client (another host user's) gets in. The server takes
    # every cookie of its file, whatever display an entry names; clients find it under the number
    # the server picks, added below.
    DISPLAY_AUTH=$(mktemp)
    # The file goes with the shell that made it, also when that one is killed outright and runs no
    # trap: a watcher that the kernel tells of its parent's end (SIGTERM) removes it then.
    setpriv --pdeathsig TERM -- sh -c 'trap "rm -f \"\$1\"; exit 0" TERM; while :; do sleep 1; done' watch "$DISPLAY_AUTH" \
        </dev/null >/dev/null 2>&1 &
    DISPLAY_AUTH_WATCH=$!
    cookie=$(mcookie)
    xauth -q -f "$DISPLAY_AUTH" add :0 . "$cookie"
    # -displayfd picks a free display number and reports it once the server accepts clients.
    # -noreset: otherwise the server resets whenever its last client leaves (each xdotool call of a
    # wait), and drops a client connecting meanwhile; Xlib's tools try again, Qt's xcb gives up
    # with "could not connect to display".
    # It ends with the shell that started it, also when that one is killed outright and runs no trap.
    setpriv --pdeathsig KILL -- "$server" -displayfd 3 -noreset -nolisten tcp -auth "$DISPLAY_AUTH" "$@" \
        3>"$fifo" >/dev/null 2>&1 &
    DISPLAY_SERVER_PID=$!
    DISPLAY_SERVER=$server
    if ! read -r -t "$(scaled 20)" number <"$fifo"; then
        rm -f "$fifo"
        echo "$server did not start" >&2
        stop_display
        return 1
    fi
    rm -f "$fifo"
    xauth -q -f "$DISPLAY_AUTH" add ":$number" . "$cookie"
    # Our own display holds no other window: the program may be a trusted client of it.
    export DISPLAY=":$number" MACSIM_TRUSTED_DISPLAY=":$number" XAUTHORITY=$DISPLAY_AUTH
}

# start_xvfb [DATA_MIB]: a virtual display with OpenGL. Its memory is bounded as the nested
# display's is (DATA_MIB, default 512): a client's pixmaps live in the server, outside the
# sandbox's bound. It offers no MIT-SHM: a client has the server make and fill shared segments in
# the host's memory, which no bound of the sandbox counts (Qt and Mesa then send their images in
# requests).
start_xvfb() {
    start_display_server Xvfb -screen 0 1440x900x24 +extension GLX -extension MIT-SHM -ld $((${1:-512} * 1024))
}

# start_nested_display WIDTH HEIGHT [DATA_MIB]: a display of the program's own in a window of that
# size on the desktop in $DISPLAY (Xephyr). Only the nested display goes into the sandbox: what a
# client there grabs, maps, warps, reads from the clipboard or allocates is the nested server's,
# never the desktop's (the nested server shares no selection with it). It takes no grab of the
# desktop's keyboard or pointer, and its memory is bounded (DATA_MIB, default 512), so that a
# client's pixmaps end in BadAlloc rather than in the host's memory (the program itself keeps some
# 10 MiB there). It offers no MIT-SHM: segments a client has it make are shared memory, which that
# bound does not count. Sets NESTED_PID too.
# The window on the desktop is a helper's (x11.py host), with Xephyr's inside it: Xephyr's own
# offers a window manager no polite close, only killing it. A close of it comes as a line "close"
# on the descriptor NESTED_EVENTS (quit_on_close passes it on). The helper ends with the shell that
# started it, also when that one is killed outright.
start_nested_display() {
    command -v Xephyr >/dev/null || {
        echo "Xephyr is not installed" >&2
        return 1
    }
    local fifo window line
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # Never below the main window's minimum (src/app/Main.qml).
    setpriv --pdeathsig TERM -- python3 "$display_lib/x11.py" host "Clearnook (sample Mac)" clearnook-run "$1" "$2" \
        900 600 </dev/null >"$fifo" &
    NESTED_WINDOW_PID=$!
    exec {NESTED_EVENTS}<"$fifo"
    rm -f "$fifo"
    if ! read -r -t "$(scaled 20)" window <&"$NESTED_EVENTS" || [[ ! $window =~ ^[0-9]+$ ]]; then
        echo "no window for the nested display on $DISPLAY" >&2
        stop_display
        return 1
    fi
    NESTED_HOST_WINDOW=$window
    start_display_server Xephyr -parent "$window" -no-host-grab -extension MIT-SHM -ld $((${3:-512} * 1024)) || {
        stop_display
        return 1
    }
    NESTED_PID=$DISPLAY_SERVER_PID
    # Xephyr sizes its screen to the window but tells Qt nothing it follows: asking for the
    # screen's outputs after each change does (x11.py follow-screen). It must listen before the
    # window can be sized: a loaded machine starts the program sooner than this helper.
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    setpriv --pdeathsig TERM -- python3 "$display_lib/x11.py" follow-screen </dev/null >"$fifo" 2>/dev/null &
    NESTED_FOLLOW_PID=$!
    local ready
    exec {ready}<"$fifo"
    rm -f "$fifo"
    if ! read -r -t "$(scaled 20)" line <&"$ready" || [[ $line != ready ]]; then
        exec {ready}<&-
        echo "the nested display's screen cannot be followed" >&2
        stop_display
        return 1
    fi
    exec {ready}<&-
}

# note_nested_window FILE: notes the nested display's window and the desktop it is on in FILE
# (for a second start's bring_back_nested); "rm -f FILE" once the window is gone.
note_nested_window() {
    (umask 077 && echo "${OUTER_DISPLAY-} $NESTED_HOST_WINDOW" >"$1.new") && mv "$1.new" "$1"
}

# bring_back_nested FILE: the nested display's window that FILE notes, when it is on the desktop in
# $DISPLAY, comes back to the front there, also when it was minimised. Nothing when it is not.
bring_back_nested() {
    local on window
    read -r on window <"$1" 2>/dev/null || return 0
    [[ -n $on && $on == "${DISPLAY-}" && $window =~ ^[0-9]+$ ]] || return 0
    # Only while it is still a nested display's window: a note outliving its run names another.
    xdotool search --classname '^clearnook-run$' 2>/dev/null | grep -qx "$window" || return 0
    python3 "$display_lib/x11.py" activate "$window" || true
}

# quit_on_close [WINDOW]: from now on each close of the nested display's window on the desktop
# asks the program's window (on the nested display) to close, which quits the program as
# Control-Q does: the one shown then, as a self-update starts a new copy with a window of its own,
# else WINDOW; without WINDOW, or once the desktop's window is gone, the nested display ends
# (and the program with it). Runs in the background until then (NESTED_CLOSER_PID).
quit_on_close() {
    local line window
    {
        while read -r line <&"$NESTED_EVENTS"; do
            [[ $line == close ]] || continue
            [[ -n ${1-} ]] || break
            window=$(xdotool search --onlyvisible --name '^(Clearnook|.{1,2}bersicht)$' 2>/dev/null | head -n 1)
            python3 "$display_lib/x11.py" close "${window:-$1}" || true
        done
        kill "$NESTED_PID" 2>/dev/null || true
    } &
    NESTED_CLOSER_PID=$!
}

# display_state: what became of our display, for a failure's message: whether its server still
# runs and whether its socket in /tmp/.X11-unix, the only way into it from a sandbox, takes a
# connection (the host's own clients may reach it by its abstract socket even when that one is gone).
display_state() {
    local socket="/tmp/.X11-unix/X${DISPLAY#:}" answer
    if [[ -z "${DISPLAY_SERVER_PID:-}" ]] || ! kill -0 "$DISPLAY_SERVER_PID" 2>/dev/null; then
        echo "${DISPLAY_SERVER:-Xvfb} of $DISPLAY has ended"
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
    echo "$DISPLAY_SERVER of $DISPLAY runs; its socket $socket $answer"
}

# stop_display: ends the server of start_display_server and gives DISPLAY back.
stop_display() {
    # The helpers on the nested display and the desktop, then the display, then the window it is in.
    [[ -z ${NESTED_CLOSER_PID:-} ]] || kill "$NESTED_CLOSER_PID" 2>/dev/null || true
    [[ -z ${NESTED_FOLLOW_PID:-} ]] || kill "$NESTED_FOLLOW_PID" 2>/dev/null || true
    if [[ -n "${DISPLAY_SERVER_PID:-}" ]]; then
        kill "$DISPLAY_SERVER_PID" 2>/dev/null || true
        wait "$DISPLAY_SERVER_PID" 2>/dev/null || true
        case ${OUTER_SET:-/} in set/*) export DISPLAY=$OUTER_DISPLAY ;; *) unset DISPLAY ;; esac
        case ${OUTER_SET:-/} in */set) export MACSIM_TRUSTED_DISPLAY=$OUTER_TRUSTED ;; *) unset MACSIM_TRUSTED_DISPLAY ;; esac
        if [[ -n ${OUTER_AUTH_SET:-} ]]; then export XAUTHORITY=$OUTER_AUTH; else unset XAUTHORITY; fi
        rm -f "${DISPLAY_AUTH:-}"
    fi
    if [[ -n ${NESTED_WINDOW_PID:-} ]]; then
        kill "$NESTED_WINDOW_PID" 2>/dev/null || true
        wait "$NESTED_WINDOW_PID" 2>/dev/null || true
    fi
    [[ -z ${NESTED_EVENTS:-} ]] || exec {NESTED_EVENTS}<&-
    [[ -z ${DISPLAY_AUTH_WATCH:-} ]] || kill "$DISPLAY_AUTH_WATCH" 2>/dev/null || true
    DISPLAY_SERVER_PID= NESTED_PID= DISPLAY_AUTH_WATCH= NESTED_WINDOW_PID= NESTED_FOLLOW_PID= NESTED_EVENTS=
    NESTED_HOST_WINDOW=
    NESTED_CLOSER_PID=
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
    stop_display || true
    if [[ $status -eq 0 && "${mac:-}" == */macs/sim/* && -d "$mac" ]]; then
        chmod -R u+rwX "$mac" 2>/dev/null || true
        rm -rf "$mac" "$mac".macsim-*
    fi
}
