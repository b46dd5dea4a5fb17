#!/usr/bin/env bash
# The sandbox's processes run under limits of their own, which nothing inside raises: a fork loop
# ends at 1,024 processes of one user inside, a write ends where a file reaches 32 GiB (written
# sparse, so that nothing large is stored); for anna, the sandbox's root and a joined command
# (macsim/README.md, "The sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
# A file may reach what the tree may still grow by, at most 32 GiB: here the tree may grow by more.
export MACSIM_TREE_GROWTH=$((64 << 30))
make_tree "$TREE"
set_password given

# Forks waiting children until fork fails; prints how many processes of the user there were then
# (its children, itself and any other of the sandbox's). The children only wait, for at most ten
# minutes: a new program in each would cost twice the time for the same count.
fork_loop='
import os, resource, signal
children = []
try:
    while len(children) < 5000:
        pid = os.fork()
        if pid == 0:
            signal.alarm(600)
            signal.pause()
            os._exit(0)
        children.append(pid)
    print("no limit")
except BlockingIOError:
    print(sum(1 for p in os.listdir("/proc") if p.isdigit() and os.stat("/proc/" + p).st_uid == os.getuid()))
for pid in children:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
try:
    resource.setrlimit(resource.RLIMIT_NPROC, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    print("raised")
except (ValueError, OSError):
    print("stays")
'
# Writes 1 MiB blocks from 3 MiB below 32 GiB on, until a write fails; prints where the file ended.
file_loop='
import errno, os, resource, signal, sys
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
path = sys.argv[1]
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
os.lseek(fd, (32 << 30) - (3 << 20), os.SEEK_SET)
try:
    for _ in range(16):
        os.write(fd, bytes(1 << 20))
    print("no limit")
except OSError as e:
    print(errno.errorcode[e.errno], os.fstat(fd).st_size == 32 << 30)
os.unlink(path)
try:
    resource.setrlimit(resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    print("raised")
except (ValueError, OSError):
    print("stays")
'
start_sandbox sleep 600
wait_until sandbox --join true || fail "could not join the sandbox"
# Pairs: who, the launcher's arguments up to the command.
cases=(anna "" "the sandbox's root" --root "a joined command" --join)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    # shellcheck disable=SC2086
    expect "${cases[i]}: a fork loop ends at the limit, which stays" "1024
stays" "$(timeout "$(limit 60)" "$RUN" --mac "$TREE" --out "$OUT" ${cases[i + 1]} python3 -c "$fork_loop" 2>/dev/null)"
    # shellcheck disable=SC2086
    expect "${cases[i]}: a write ends where the file reaches the limit, which stays" "EFBIG True
stays" "$(timeout "$(limit 60)" "$RUN" --mac "$TREE" --out "$OUT" ${cases[i + 1]} python3 -c "$file_loop" /opt/out/big 2>/dev/null)"
done
# Under a caller's own lower limit the sandbox starts, and that limit holds inside, with a control
# group and without one (where it also bounds the other ids' processes: a few fewer for anna).
for no_group in "" 1; do
    got=$(MACSIM_NO_CGROUP=$no_group prlimit --nproc=600:600 timeout "$(limit 60)" "$RUN" --mac "$TREE" --out "$OUT" \
        python3 -c "$fork_loop" 2>/dev/null)
    read -r -d '' count kept <<<"$got"
    if [[ $count =~ ^[0-9]+$ ]] && ((count > 512 && count <= 600)) && [[ $kept == stays ]]; then
        echo "ok: a caller's lower limit holds${no_group:+ without a control group} ($count processes)"
    else
        fail "a caller's lower limit${no_group:+ without a control group}: a fork loop must end at 600 processes at most, the limit stay; got [$got]"
    fi
done
expect "the administrator's scripts run under the limit too" "EFBIG True
stays" "$(timeout "$(limit 60)" "$RUN" --mac "$TREE" --out "$OUT" /usr/libexec/macsim/admin "python3 -c '$file_loop' /private/tmp/big" 2>/dev/null)"
finish
