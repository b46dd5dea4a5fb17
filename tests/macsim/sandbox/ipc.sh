#!/usr/bin/env bash
# System V IPC of the sandbox alone. Inside, anna and the sandbox's root make a shared memory
# segment and a message queue; on the host, nothing is left of them afterwards (or meanwhile), and
# the host's and other sandboxes' objects are not visible inside. Also through --join (which enters
# the sandbox's IPC namespace) and for an ordinary host user. (macsim/README.md, "The sandbox's
# promise")
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
set_password given
# Keys of this run: host, anna, root, the first sandbox, --join, the ordinary user.
base=$(( (0x6d6100 + $$ % 4096) * 16 ))
host_key=$((base)) anna_key=$((base + 1)) root_key=$((base + 2)) first_key=$((base + 3))
join_key=$((base + 4)) user_key=$((base + 5))
keys=("$host_key" "$anna_key" "$root_key" "$first_key" "$join_key" "$user_key")
on_host() { timeout "$(limit 20)" python3 "$HOST_PROBE" "$@"; }
for key in "${keys[@]}"; do on_host ipc-remove "$key"; done
trap 'for key in "${keys[@]}"; do on_host ipc-remove "$key"; done; cleanup' EXIT

on_host ipc-make "$host_key" >/dev/null
expect "the host's objects exist" "shm msg" "$(on_host ipc-find "$host_key")"

expect "anna makes both" made "$(sandbox python3 "$PROBE" ipc-make "$anna_key" 2>&1)"
expect "anna's objects are gone from the host" none "$(on_host ipc-find "$anna_key")"
expect "root makes both" made "$(as_root "python3 $PROBE ipc-make $root_key" 2>&1)"
expect "root's objects are gone from the host" none "$(on_host ipc-find "$root_key")"
expect "the host's objects are not visible inside" none "$(sandbox python3 "$PROBE" ipc-find "$host_key" 2>&1)"

# A running sandbox's objects: not on the host, not in another sandbox, but through --join.
start_sandbox sh -c "python3 $PROBE ipc-make $first_key >/dev/null && exec sleep 1000"
wait_until sh -c "$(printf '%q ' "$RUN" --mac "$TREE" --join python3 "$PROBE" ipc-find "$first_key") | grep -q shm" \
    || fail "the first sandbox did not make its objects"
expect "a running sandbox's objects are not on the host" none "$(on_host ipc-find "$first_key")"
expect "nor in another sandbox" none "$(sandbox python3 "$PROBE" ipc-find "$first_key" 2>/dev/null)"
expect "--join sees the sandbox's objects" "shm msg" "$(sandbox --join python3 "$PROBE" ipc-find "$first_key" 2>&1)"
expect "--join makes both" made "$(sandbox --join python3 "$PROBE" ipc-make "$join_key" 2>&1)"
expect "--join as root makes both" made \
    "$(sandbox --join /usr/libexec/macsim/admin "python3 $PROBE ipc-remove $join_key; python3 $PROBE ipc-make $join_key" 2>&1)"
expect "--join's objects are not on the host" none "$(on_host ipc-find "$join_key")"
expect "the host's objects are not visible through --join" none "$(sandbox --join python3 "$PROBE" ipc-find "$host_key" 2>&1)"
kill -TERM "$SANDBOX_PID"
status_of "$SANDBOX_PID"
expect "after the sandbox: nothing on the host" "none none" \
    "$(on_host ipc-find "$first_key") $(on_host ipc-find "$join_key")"

# An ordinary host user.
if user_sandbox; then
    as_user=("${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT")
    expect "ordinary user makes both" made "$("${as_user[@]}" python3 "$PROBE" ipc-make "$user_key" 2>&1)"
    expect "the ordinary user's objects are gone from the host" none "$(on_host ipc-find "$user_key")"
    expect "the host's objects are not visible to the ordinary user" none \
        "$("${as_user[@]}" python3 "$PROBE" ipc-find "$host_key" 2>&1)"
fi
finish
