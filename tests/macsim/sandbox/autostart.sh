#!/usr/bin/env bash
# Applications listed in /private/var/macsim/autostart run as anna before the command, as
# processes whose executable lies inside their bundle, and end with the sandbox.
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
apps="$TREE/Applications"
# Two executables: the one named like the bundle is started (the other would exit at once).
make_app "$apps/Two.app" Two
printf '#!/bin/sh\nexit 0\n' >"$apps/Two.app/Contents/MacOS/helper"
chmod 755 "$apps/Two.app/Contents/MacOS/helper"
# One executable with another name than the bundle's.
make_app "$apps/Other.app" run-me
# No executable at all.
mkdir -p "$apps/Empty.app/Contents/MacOS"
chown -R "$BASE:$BASE" "$apps"
cat >"$TREE/private/var/macsim/autostart" <<'LIST'
# applications started with the simulated Mac

/Applications/Sleeper.app
  /Applications/Two.app  
/Applications/Other.app
/Applications/Empty.app
/Applications/Missing.app
Applications/Relative.app
LIST

# Lists "exe uid" of every process but process 1's helpers; the command itself is a shell.
list='for p in /proc/[0-9]*; do exe=$(readlink $p/exe) && echo "$exe $(stat -c %u $p)"; done 2>/dev/null | grep Applications | sort'
out=$(sandbox sh -c "$list" 2>"$WORK/err")
expect "command status" 0 "$?"
expect "running applications" "/Applications/Other.app/Contents/Resources/sleep 501
/Applications/Sleeper.app/Contents/Resources/sleep 501
/Applications/Two.app/Contents/Resources/sleep 501" "$out"
for bad in Empty.app Missing.app Relative.app; do
    expect_match "warning for $bad" "*$bad*" "$(cat "$WORK/err")"
done

# When the command ends, the kernel ends the applications too.
start_sandbox sleep 1236
wait_until sandbox --join sh -c "$PIDS_OF"' test -n "$(pids_of "/Applications/Sleeper.app/Contents/Resources/sleep 100000")"' ||
    fail "the application did not start"
# From the host, a process runs an application when its executable is one of the bundles' files.
app_files=$(stat -c %d:%i "$apps"/*.app/Contents/Resources/sleep)
host_apps() {
    stat -L -c %d:%i /proc/[0-9]*/exe 2>/dev/null | grep -xF "$app_files"
}
# Asked anew at each look of wait_until.
no_host_apps() { [[ -z $(host_apps) ]]; }
expect "applications seen from the host" 3 "$(host_apps | wc -l)"
sandbox --join sh -c "$PIDS_OF"' kill -TERM $(pids_of "sleep 1236")'
status_of "$SANDBOX_PID"
expect "sandbox ended" 143 "$STATUS"
wait_until no_host_apps || fail "applications outlived their sandbox: $(host_apps)"
finish
