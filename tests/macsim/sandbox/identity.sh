#!/usr/bin/env bash
# Who and where the command runs: the sample user, its environment, and the host ids behind it.
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
set_password given
# Left behind by an earlier run with a looser mode: the launcher makes it private again.
mkdir -p -m 755 "$TREE/private/tmp/macsim-501/runtime"
chown -R "$((BASE + 501)):$((BASE + 20))" "$TREE/private/tmp/macsim-501"

export MACSIM_TEST_SECRET=host-only MACSIM_TEST_PASSED=from-host TERM=xterm-macsim
# Triples: name, command run inside, expected output.
cases=(
    "uid" 'id -u' "501"
    "gid" 'id -g' "20"
    "groups: staff, and admin as a Mac's first user" 'id -G' "20 80"
    "id" 'id' "uid=501(anna) gid=20(staff) groups=20(staff),80(admin)"
    "admin's members" 'getent group admin' "admin:*:80:root,anna"
    "user name" 'id -un' "anna"
    "group name" 'id -gn' "staff"
    "user database" 'getent passwd anna' "anna:*:501:20:Anna:/Users/anna:/bin/sh"
    "root's name" 'getent passwd 0 | cut -d: -f1' "root"
    "HOME" 'echo $HOME' "/Users/anna"
    "USER and LOGNAME" 'echo $USER $LOGNAME' "anna anna"
    "SHELL" 'echo $SHELL' "/bin/sh"
    "PATH" 'echo $PATH' "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"
    "cwd" 'pwd' "/Users/anna"
    "TERM passed through" 'echo $TERM' "xterm-macsim"
    "host variable dropped" 'echo "[${MACSIM_TEST_SECRET-unset}]"' "[unset]"
    "--env NAME" 'echo $MACSIM_TEST_PASSED' "from-host"
    "--env NAME=VALUE" 'echo $QT_QPA_PLATFORM' "offscreen"
    "XDG folders under /private/tmp" 'echo $XDG_CACHE_HOME $XDG_CONFIG_HOME $XDG_RUNTIME_DIR'
    "/private/tmp/macsim-501/cache /private/tmp/macsim-501/config /private/tmp/macsim-501/runtime"
    "runtime folder private to anna" 'stat -c "%a %U" $XDG_RUNTIME_DIR' "700 anna"
    "id maps: the sandbox's users and groups alone" 'cat /proc/self/uid_map /proc/self/gid_map | awk "{print \$1, \$2, \$3}"' "0 $BASE 1
501 $((BASE + 501)) 1
0 $BASE 1
20 $((BASE + 20)) 1
80 $((BASE + 80)) 1"
    "stand-in tool over the host's /usr" 'osascript -e hi' "stand-in osascript -e hi"
    "the tree's tool before the host's" 'logname' "stand-in logname"
    "host tool still there" 'command -v sleep' "/usr/bin/sleep"
    "/tmp is the tree's private/tmp" 'readlink /tmp' "private/tmp"
    "out folder belongs to anna" 'stat -c %U /opt/out' "anna"
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    actual=$(sandbox --env MACSIM_TEST_PASSED --env QT_QPA_PLATFORM=offscreen sh -c "${cases[i + 1]}" 2>&1)
    expect "${cases[i]}" "${cases[i + 2]}" "$actual"
done

# Nothing the environment makes lands in the home that the program measures.
expect "home stays empty" "" "$(sandbox sh -c 'ls -A /Users/anna')"

# From the host, the sandbox's users are unprivileged host ids: anna is BASE+501, its root BASE.
sandbox sh -c 'touch /opt/out/by-anna'
as_root 'touch /opt/out/by-root'
expect "anna's file on the host" "$((BASE + 501)):$((BASE + 20))" "$(stat -c %u:%g "$OUT/by-anna")"
expect "root's file on the host" "$BASE:$BASE" "$(stat -c %u:%g "$OUT/by-root")"
expect "out folder on the host" "$((BASE + 501)):$((BASE + 20))" "$(stat -c %u:%g "$OUT")"
finish
