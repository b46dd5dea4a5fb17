#!/usr/bin/env bash
# The administrator broker runs scripts as the sandbox's root, only when the password state says
# "given", only for processes of the sandbox, for several clients at once.
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"

# run_admin SCRIPT: prints "stdout|stderr|status" of the client run as anna.
run_admin() {
    sandbox sh -c '/usr/libexec/macsim/admin "$1" >/opt/out/o 2>/opt/out/e; echo $? >/opt/out/s' sh "$1"
    echo "$(cat "$OUT/o")|$(cat "$OUT/e")|$(cat "$OUT/s")"
}

# Triples: password state ("-" for no state file), script, expected "stdout|stderr|status".
cases=(
    given 'id -u; id -g; pwd' "0
0
/||0"
    given 'echo out; echo err >&2; exit 5' "out|err|5"
    given 'cat; echo stdin-done' "stdin-done||0"
    given 'echo $HOME $USER' "/var/root root||0"
    given 'kill -KILL $$' "||137"
    " given " 'id -u' "0||0"
    - 'id -u' "|User canceled.|1"
    denied 'id -u' "|User canceled.|1"
    "" 'id -u' "|User canceled.|1"
    "given later" 'id -u' "|User canceled.|1"
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    state=${cases[i]}
    if [[ $state == - ]]; then rm -f "$TREE/private/var/macsim/state/admin/password"; else set_password "$state"; fi
    expect "state [$state]: ${cases[i + 1]}" "${cases[i + 2]}" "$(run_admin "${cases[i + 1]}")"
done

set_password given
expect "large output" 300000 "$(sandbox sh -c '/usr/libexec/macsim/admin "head -c 300000 /dev/zero" | wc -c')"
expect "script from stdin" "0" "$(sandbox sh -c 'echo "id -u" | /usr/libexec/macsim/admin -')"
expect "no broker outside a sandbox" 125 "$(MACSIM_ADMIN_SOCKET="$WORK/none.sock" "$ADMIN" true 2>/dev/null; echo $?)"

# Clients are served at once: each script waits for a file that the other one makes, so serving
# one after the other would time out.
both='/usr/libexec/macsim/admin "touch /private/tmp/a; for i in \$(seq 300); do test -e /private/tmp/b && echo a-saw-b && exit; sleep 0.1; done; exit 1" &
      /usr/libexec/macsim/admin "touch /private/tmp/b; for i in \$(seq 300); do test -e /private/tmp/a && echo b-saw-a && exit; sleep 0.1; done; exit 1" &
      wait'
expect "concurrent clients" "a-saw-b
b-saw-a" "$(sandbox sh -c "$both" | sort)"

# A process outside the sandbox (here the host's root, through the sandbox's root folder) is refused.
start_sandbox sleep 1237
wait_until sandbox --join true || fail "could not join the sandbox"
init=$(head -n1 "$MACSIM_RUN_DIR"/*.pid | cut -d' ' -f1)
message=$(MACSIM_ADMIN_SOCKET="/proc/$init/root/private/var/run/macsim/admin.sock" "$ADMIN" 'touch /Library/from-host' 2>&1)
expect "host process refused: status" 1 "$?"
expect_match "host process refused: message" "*not a process of this sandbox*" "$message"
expect "host process refused: script did not run" no "$([[ -e $TREE/Library/from-host ]] && echo yes || echo no)"
# Members that joined the sandbox are served.
expect "joined process served" 0 "$(sandbox --join /usr/libexec/macsim/admin 'id -u')"
finish
