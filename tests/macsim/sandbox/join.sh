#!/usr/bin/env bash
# --join runs a command as a member of the running sandbox of the same tree.
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"

sandbox --join true 2>"$WORK/err"
expect "join without a running sandbox: status" 2 "$?"
expect_match "join without a running sandbox: message" "*no running sandbox*" "$(cat "$WORK/err")"

start_sandbox sh -c 'echo first >/opt/out/first; exec sleep 1234'
wait_until sandbox --join true || fail "could not join the sandbox"

# Pairs: name, command run through --join, expected output.
cases=(
    "sees the first command's process" 'test -n "$(pids_of "sleep 1234")" && echo seen' seen
    "process 1 is the launcher" 'cat /proc/1/comm' macsim-sandbox
    "its own pid is one of the sandbox's /proc" 'test "$(awk "/^NSpid/ {print \$2}" /proc/$$/status)" = "$$" && echo member' member
    "same mounts" 'cat /opt/out/first' first
    "runs as anna" 'id -u; id -G; echo $HOME; pwd' "501
20 80
/Users/anna
/Users/anna"
    "environment rules" 'echo "${MACSIM_TEST_SECRET-unset} $MACSIM_TEST_PASSED"' "unset joined"
)
export MACSIM_TEST_SECRET=host-only
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    expect "join ${cases[i]}" "${cases[i + 2]}" \
        "$(sandbox --join --env MACSIM_TEST_PASSED=joined sh -c "$PIDS_OF ${cases[i + 1]}" 2>&1)"
done
expect "a second start (not joined) is a sandbox of its own" none "$(sandbox sh -c "$PIDS_OF"' pids_of "sleep 1234"; echo none' 2>/dev/null)"
sandbox --join sh -c 'exit 7'
expect "join returns the command's status" 7 "$?"
sandbox --join sh -c 'kill -TERM $$'
expect "join returns 128+signal" 143 "$?"

# What a joined command leaves behind holds none of the caller's descriptors, and ends with it:
# its output is read to the end at once, also when a process it started keeps the output open,
# within its group, in a group of its own, or in a session of its own.
leftovers=(
    "in its group" 'sleep 2001 & echo done'
    "in a group of its own" 'set -m; sleep 2002 & echo done'
    "in a session of its own" 'setsid sleep 2003 & echo done'
    "writing on after it" 'sh -c "sleep 1; echo late; sleep 2004" & echo done'
)
for ((i = 0; i < ${#leftovers[@]}; i += 2)); do
    # The caller reads through a pipe, under a limit that ends the reader too: a reader still
    # waiting at the limit is a failure, not a hang of this test.
    start=$SECONDS
    RUN=$RUN TREE=$TREE OUT=$OUT timeout -k 2 "$(limit 10)" \
        bash -c '"$RUN" --mac "$TREE" --out "$OUT" --join sh -c "$0" 2>/dev/null | cat >"$1"' \
        "${leftovers[i + 1]}" "$WORK/joined"
    expect "join, a process left ${leftovers[i]}: the caller reads the output to its end" "0 done" \
        "$? $(cat "$WORK/joined")"
    ((SECONDS - start < 10)) || fail "join, a process left ${leftovers[i]}: the caller waited $((SECONDS - start)) s"
done
expect "join, processes left in the command's group or session end with it" "" \
    "$(sandbox --join sh -c "$PIDS_OF"' pids_of "sleep 2001"; pids_of "sleep 2002"; pids_of "sleep 2004"' 2>&1)"
expect "join: standard error still reaches the caller" oops "$(sandbox --join sh -c 'echo oops >&2' 2>&1 >/dev/null)"
expect "join: standard input still comes from the caller" piped "$(echo piped | sandbox --join cat)"
big=$(sandbox --join sh -c 'head -c 300000 /dev/zero | tr "\0" x' | wc -c)
expect "join: long output passes whole" 300000 "$big"

# A joined command acts on the first one: ending its sleep ends the sandbox.
sandbox --join sh -c "$PIDS_OF"' kill -TERM $(pids_of "sleep 1234")'
status_of "$SANDBOX_PID"
expect "the first sandbox ended with its command's status" 143 "$STATUS"
sandbox --join true 2>/dev/null
expect "join after the sandbox ended" 2 "$?"

# A record left behind by a sandbox that was killed is recognised as stale.
start_sandbox sleep 1235
wait_until sandbox --join true || fail "could not join the second sandbox"
kill -KILL "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
expect "record left behind" 1 "$(ls "$MACSIM_RUN_DIR" | wc -l)"
wait_until sh -c "! sandbox --join true" || fail "the killed sandbox's process 1 lives on"
sandbox --join true 2>/dev/null
expect "join with a stale record" 2 "$?"
finish
