#!/usr/bin/env bash
# Started by an ordinary host user, the sandbox maps that one user to anna (501, staff 20).
source "$(dirname "$0")/fixture.sh"
require_root
user_sandbox || exit 77
set_password given "$UTREE"
as_user() {
    "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" "$@"
}

probe="macsim-probe-$$-$RANDOM"
host_shm="/dev/shm/$probe"
echo host >"$host_shm"
trap 'rm -f "$host_shm"; cleanup' EXIT

# Triples: name, command run inside, expected output.
cases=(
    "uid, gid, home" 'id -u; id -g; echo $HOME; pwd' "501
20
/Users/anna
/Users/anna"
    "home writable" 'echo note >/Users/anna/note && cat /Users/anna/note' note
    "host folders read-only" "for p in /etc /usr /opt/clearnook; do touch \$p/$probe 2>/dev/null && echo wrote \$p; done; echo done" done
    "host /dev/shm unreachable" "ls -A /dev/shm" ""
    "administrator scripts run as the one mapped user" '/usr/libexec/macsim/admin "id -u"' 501
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    expect "${cases[i]}" "${cases[i + 2]}" "$(as_user sh -c "${cases[i + 1]}" 2>&1)"
done
as_user sh -c 'exit 9'
expect "status passed through" 9 "$?"
expect "anna's file belongs to the host user" "$USER_ID" "$(stat -c %u "$UTREE/Users/anna/note")"
for host in "/etc/$probe" "/usr/$probe" "$SOURCE_DIR/$probe"; do
    [[ ! -e $host ]] || fail "host file $host was created"
done

"${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" sleep 1238 &
STARTED_PIDS+=($!)
wait_until as_user --join true || fail "could not join the sandbox"
expect "join sees the first command" seen "$(as_user --join sh -c "$PIDS_OF"' test -n "$(pids_of "sleep 1238")" && echo seen')"
finish
