#!/usr/bin/env bash
# /dev is the sandbox's own: a few device nodes and a private /dev/shm, nothing of the host's.
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
set_password given

host_shm="/dev/shm/macsim-probe-$$-$RANDOM"
echo host >"$host_shm"
inside_name="macsim-inside-$$-$RANDOM"
cleanup_shm() { rm -f "$host_shm" "/dev/shm/$inside_name"; }
trap 'cleanup_shm; cleanup' EXIT

expect "the host's /dev/shm is not visible" "" "$(sandbox sh -c 'ls -A /dev/shm')"
sandbox sh -c "test -e '$host_shm'"
expect "the host's /dev/shm file is unreachable" 1 "$?"
sandbox sh -c "echo inside >/dev/shm/$inside_name && grep -q inside /dev/shm/$inside_name"
expect "/dev/shm is writable inside" 0 "$?"
expect "a file made in /dev/shm stays inside" no "$([[ -e /dev/shm/$inside_name ]] && echo yes || echo no)"
expect "/dev/shm is a tmpfs of its own" "tmpfs" "$(sandbox sh -c 'stat -f -c %T /dev/shm')"
expect "/dev is not the host's devtmpfs" "tmpfs" "$(sandbox sh -c 'stat -f -c %T /dev')"
expect "device nodes" "full null ptmx pts random shm tty urandom zero" \
    "$(sandbox sh -c 'ls /dev | grep -v -x -e fd -e stdin -e stdout -e stderr | tr "\n" " " | sed "s/ $//"')"
expect "character devices only where expected" "full null random tty urandom zero" \
    "$(sandbox sh -c 'find /dev -maxdepth 1 -type c | sort | sed "s,/dev/,," | tr "\n" " " | sed "s/ $//"')"

# Pairs: name, command run inside, expected output.
cases=(
    "null swallows" 'echo x >/dev/null && wc -c </dev/null' 0
    "zero reads zeros" 'head -c 4 /dev/zero | od -An -tx1 | tr -d " "' 00000000
    "full refuses writes" 'echo x >/dev/full 2>/dev/null; echo $?' 1
    "urandom gives bytes" 'head -c 16 /dev/urandom | wc -c' 16
    "/dev/fd works" 'cat /dev/fd/0 <<<fd' fd
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    expect "${cases[i]}" "${cases[i + 2]}" "$(sandbox bash -c "${cases[i + 1]}")"
done
expect "a pseudo-terminal can be opened" ok "$(sandbox sh -c 'script -qc "tty" /dev/null | grep -q "^/dev/pts/" && echo ok')"

# The sandbox's root cannot make device nodes that would reach host devices.
as_root 'mknod /private/tmp/disk b 254 0' 2>/dev/null
expect "root cannot make device nodes" 1 "$?"
finish
