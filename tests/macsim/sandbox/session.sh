#!/usr/bin/env bash
# --session: the sandbox lives while the command, or the command started again by its session (a
# program that relaunches itself), runs there, and ends with the command's own status; signals
# reach those left.
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"

# Without it, what the command left behind ends with the sandbox.
rm -f "$OUT/late"
sandbox sh -c '(sleep 1; touch /opt/out/late) & exit 3'
expect "without --session: the command's status" 3 "$?"
sleep 1.5
expect "without --session: the process left behind ended" 1 "$(test -e "$OUT/late"; echo $?)"

# With it, the sandbox waits for the session's last process, and still ends with 3.
sandbox --session sh -c '(sleep 1; touch /opt/out/late) & exit 3'
expect "with --session: the command's status" 3 "$?"
expect "with --session: the session's last process finished" 0 "$(test -e "$OUT/late"; echo $?)"

# What the program left hanging (a tool under another name) does not keep the sandbox: it ends
# a little after the program, which did not start itself again, with the program's status.
started=$SECONDS
sandbox --session sh -c 'sleep 600 & exit 4'
expect "with --session: a hung tool left behind: the command's status" 4 "$?"
((SECONDS - started < 40)) || fail "with --session: a hung tool kept the sandbox for $((SECONDS - started)) s"

# A process in a session of its own is not waited for.
rm -f "$OUT/late"
sandbox --session sh -c 'setsid sh -c "sleep 2; touch /opt/out/late" & exit 0'
expect "with --session: another session's process ends with the sandbox" 0 "$?"
expect "with --session: it did not finish" 1 "$(test -e "$OUT/late"; echo $?)"

# A signal to the launcher reaches the processes left once the command has ended.
rm -f "$OUT/started"
start_sandbox --session sh -c '(trap "exit 0" TERM; touch /opt/out/started; while :; do sleep 0.1; done) & exit 5'
wait_until test -e "$OUT/started" || fail "the command did not start"
sleep 0.5
kill -TERM "$SANDBOX_PID"
status_of "$SANDBOX_PID"
expect "with --session: SIGTERM ends what is left, the status stays the command's" 5 "$STATUS"
finish
