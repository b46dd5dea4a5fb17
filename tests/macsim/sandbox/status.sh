#!/usr/bin/env bash
# The launcher returns the command's status, 128+N for a signal, and passes signals on.
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
printf '#!/bin/sh\n' >"$TREE/Users/anna/not-executable"

# Pairs: command run inside, expected status.
cases=(
    'exit 0' 0
    'exit 3' 3
    'exit 255' 255
    'kill -TERM $$' 143
    'kill -KILL $$' 137
    'exec /nonexistent/tool' 127
    'exec ./not-executable' 126
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    sandbox sh -c "${cases[i]}" 2>/dev/null
    expect "status of: ${cases[i]}" "${cases[i + 1]}" "$?"
done
sandbox /nonexistent/tool 2>/dev/null
expect "status of a command that does not exist" 127 "$?"

# A signal sent to the launcher reaches the command, which here answers with its own status.
# Pairs: signal, status the command's trap exits with.
signals=(TERM 42 INT 43 HUP 44 QUIT 45)
for ((i = 0; i < ${#signals[@]}; i += 2)); do
    sig=${signals[i]}
    rm -f "$OUT/trapped"
    start_sandbox sh -c "trap 'exit ${signals[i + 1]}' $sig; touch /opt/out/trapped; while :; do sleep 0.1; done"
    wait_until test -e "$OUT/trapped" || fail "the command did not start"
    kill -"$sig" "$SANDBOX_PID"
    status_of "$SANDBOX_PID"
    expect "SIG$sig passed on" "${signals[i + 1]}" "$STATUS"
done
finish
