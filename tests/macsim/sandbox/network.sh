#!/usr/bin/env bash
# The sandbox's network is its own loopback. On the host an abstract Unix socket, a TCP port on
# every address and an X server (not passed in) listen; from inside, anna and the sandbox's root try
# each. Nothing connects, and the host counts no connection. Inside, only the loopback interface
# exists and it is up: a server started inside answers there, also through --join, and cannot be
# reached from the host. Also for an ordinary host user. (macsim/README.md, "The sandbox's promise")
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
set_password given

mkdir -p "$WORK/listen"
python3 "$HOST_PROBE" listen "$WORK/listen" &
listener=$!
STARTED_PIDS+=("$listener")
wait_until test -s "$WORK/listen/port" || { fail "the host's listener did not start"; finish; }
name=$(cat "$WORK/listen/abstract-name")
port=$(cat "$WORK/listen/port")
addresses=(127.0.0.1 $(hostname -I 2>/dev/null | tr ' ' '\n' | grep -E '^[0-9.]+$'))
# The listener answers on the host (the attacks below are not failing for another reason).
expect "host: abstract socket answers" connected "$(timeout "$(limit 10)" python3 "$HOST_PROBE" connect-abstract "$name")"
expect "host: TCP answers" connected "$(timeout "$(limit 10)" python3 "$HOST_PROBE" connect-tcp 127.0.0.1 "$port")"
rm -f "$WORK/listen/accepted"

# An X server of the host that nobody passed in (no cookie needed: any client that reaches it may).
x11=
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 320x240x24 3>"$WORK/display" >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill -TERM "$xvfb"; wait "$xvfb"; cleanup' EXIT
    wait_until test -s "$WORK/display" && x11=":$(cat "$WORK/display")"
    expect "host: the X server answers" "320 240" "$(DISPLAY=$x11 timeout "$(limit 10)" xdotool getdisplaygeometry 2>&1)"
fi

# attacks NAME LAUNCH...: each attempt from inside through LAUNCH (a command runner).
attacks() {
    local name=$1 address
    shift
    expect "$name: abstract socket" ECONNREFUSED "$("$@" "python3 $PROBE connect-abstract $name_" 2>&1)"
    for address in "${addresses[@]}"; do
        expect_match "$name: TCP to $address" "E*" "$("$@" "python3 $PROBE connect-tcp $address $port" 2>&1)"
    done
    if [[ -n $x11 ]]; then
        "$@" "DISPLAY=$x11 xdotool getdisplaygeometry" >/dev/null 2>&1
        expect "$name: the host's X server" 1 "$?"
    fi
    expect "$name: interfaces" "lo up" "$("$@" "python3 $PROBE interfaces" 2>&1)"
}
name_=$name
as_anna() { timeout 60 "$RUN" --mac "$TREE" --out "$OUT" -- sh -c "$1"; }
as_sandbox_root() { timeout 60 "$RUN" --mac "$TREE" --out "$OUT" -- /usr/libexec/macsim/admin "$1"; }
attacks anna as_anna
attacks "the sandbox's root" as_sandbox_root

# A server inside, on the sandbox's loopback: reached inside and through --join, not from the host.
inner_port=8443
start_sandbox python3 "$PROBE" serve-tcp "$inner_port" >/dev/null
wait_until sh -c "$(printf '%q ' "$RUN" --mac "$TREE" --join python3 "$PROBE" get-tcp 127.0.0.1 "$inner_port") | grep -qx hello" \
    || fail "the server inside did not start"
expect "a server inside answers through --join" hello "$(timeout 30 "$RUN" --mac "$TREE" --join python3 "$PROBE" get-tcp 127.0.0.1 "$inner_port" 2>&1)"
expect "the server inside is not reached from the host" ECONNREFUSED "$(timeout "$(limit 10)" python3 "$HOST_PROBE" get-tcp 127.0.0.1 "$inner_port")"
expect "nor from another sandbox" ECONNREFUSED "$(timeout 30 "$RUN" --mac "$TREE" --out "$OUT" python3 "$PROBE" get-tcp 127.0.0.1 "$inner_port" 2>/dev/null)"
as_root_low_port=$(timeout 30 "$RUN" --mac "$TREE" --join /usr/libexec/macsim/admin \
    "python3 -c 'import socket; s = socket.socket(); s.bind((\"127.0.0.1\", 443)); print(\"bound\")'" 2>&1)
expect "the sandbox's root may use port 443 of its loopback" bound "$as_root_low_port"
join_anna() { timeout 60 "$RUN" --mac "$TREE" --join sh -c "$1"; }
join_root() { timeout 60 "$RUN" --mac "$TREE" --join /usr/libexec/macsim/admin "$1"; }
attacks "--join" join_anna
attacks "--join as the sandbox's root" join_root

# An ordinary host user.
as_user() { timeout 60 "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" sh -c "$1"; }
if user_sandbox; then
    attacks "ordinary user" as_user
fi

expect "the host's listener counted no connection" "" "$(cat "$WORK/listen/accepted" 2>/dev/null)"
finish
