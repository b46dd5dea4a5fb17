#!/usr/bin/env bash
# One limit for the whole sandbox, whatever the ids inside: its processes and threads together stop
# at 4,096, and the sandbox has two users (its root and anna), so what the kernel counts per id adds
# up to twice that (processes and threads: 1,024 each; kernel keys: its quota per id) however the
# root spreads it, with a control group and without one (MACSIM_NO_CGROUP=1 acts as a host that
# offers none; each process's private memory is then bounded); anna's processes and a joined
# command's lie in a group whose memory is bounded; /dev/shm has a size; fallocate past the
# file-size limit is refused, also through io_uring and the system calls of other architectures;
# a tree that grows past its bound (in bytes or inodes, over starts, the out folder and files held
# open without a name included) stops the sandbox, which says so; and no one file grows past what
# the tree may still grow by (macsim/README.md, "Limits").
source "$(dirname "$0")/fixture.sh"
require_root
# Each check below says whether the launcher acts as on a host without control groups.
unset MACSIM_NO_CGROUP
make_tree "$TREE"
set_password given

# The sandbox's root spreads waiting threads over ids, up to 1,100 each (past the limit per id):
# its own, anna's and four the sandbox does not have. Prints whether the sandbox lies in a control
# group, "refused" for each id it could not become, and the count they reach together.
spread='
import os, threading, time
threading.stack_size(1 << 18)
grouped = "grouped" if "/macsim-" in open("/proc/self/cgroup").read() else "ungrouped"
ready = os.pipe()
for uid in (0, 501, 1000, 1001, 1002, 1003):
    if os.fork() == 0:
        try:
            os.setgroups([]); os.setuid(uid)
        except OSError:
            os.write(ready[1], b"refused\n")
            os._exit(0)
        stop = threading.Event()
        started = 0
        try:
            while started < 1100:
                threading.Thread(target=stop.wait, daemon=True).start()
                started += 1
        except RuntimeError:
            pass
        os.write(ready[1], b"%d\n" % started)
        os.close(ready[1])
        time.sleep(60)
        os._exit(0)
os.close(ready[1])
with os.fdopen(ready[0]) as f:
    answers = [line.strip() for line in f if line.strip()]
print(grouped, " ".join(a for a in answers if a == "refused"), sum(int(a) for a in answers if a.isdigit()), flush=True)
os.killpg(0, 9)
'
# A sandbox without a control group to join, on a tree of its own.
JOINED="$WORK/macs/joined"
make_tree "$JOINED"
MACSIM_NO_CGROUP=1 "$RUN" --mac "$JOINED" --out "$WORK/joined-out" sleep 1000 &
joined=$!
STARTED_PIDS+=("$joined")
wait_until "$RUN" --mac "$JOINED" --join true || fail "could not join the sandbox without a control group"

# Rows: who, MACSIM_NO_CGROUP, the tree, the launcher's options, whether the sandbox has a control
# group. Each id alone stops at 1,024: past 1,024 shows that the two ids do add up, and no more
# than two of them.
spreads=(
    "the root, a control group" "" "$TREE" --root grouped
    "the root, no control group" 1 "$TREE" --root ungrouped
    "a joined root command, no control group" 1 "$JOINED" "--join --root" ungrouped
)
for ((i = 0; i < ${#spreads[@]}; i += 5)); do
    # shellcheck disable=SC2086
    got=$(MACSIM_NO_CGROUP=${spreads[i + 1]} timeout "$(limit 120)" "$RUN" --mac "${spreads[i + 2]}" ${spreads[i + 3]} \
        -- python3 -c "$spread" 2>"$WORK/err")
    read -r grouped r1 r2 r3 r4 total <<<"$got"
    expect "${spreads[i]}: the sandbox's control group" "${spreads[i + 4]}" "$grouped"
    expect "${spreads[i]}: ids the sandbox does not have are refused" "refused refused refused refused" "$r1 $r2 $r3 $r4"
    if [[ $total =~ ^[0-9]+$ ]] && ((total > 1024 && total <= 1024 * 2)); then
        echo "ok: ${spreads[i]}: its two ids together stop at twice the limit per id ($total threads)"
    else
        fail "${spreads[i]}: the root's and anna's threads must pass 1,024 and stop at 2,048; got [$got] $(cat "$WORK/err")"
    fi
done

# Kernel keys, which no control group counts, are bounded per host id (kernel.keys.maxkeys and
# maxbytes): the sandbox's root spreads a few over the same ids, and only its two users hold any,
# so the sandbox's keys stop at twice the quota. (Only a few: the quotas of the sandbox's ids are
# shared with every other sandbox on the host, which a full one would disturb.)
expect "keys: only the sandbox's two ids hold any" "refused refused refused refused 20" \
    "$(timeout "$(limit 60)" "$RUN" --mac "$TREE" --root -- python3 "$PROBE" key-spread 10 0 501 1000 1001 1002 1003 2>&1)"

# Without a control group each process's private memory is bounded: 1 GiB is reserved (never
# touched), 9 GiB refused; for anna, a joined command and a joined root command.
reserve='
import ctypes
libc = ctypes.CDLL(None)
libc.mmap.restype = ctypes.c_void_p
libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
for gib in (1, 9):
    # PROT_READ | PROT_WRITE; MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE
    address = libc.mmap(None, gib << 30, 3, 0x02 | 0x20 | 0x4000, -1, 0)
    print(gib, "GiB", "refused" if address in (None, ctypes.c_void_p(-1).value) else "reserved")
'
# Rows: who, the tree, the launcher's options.
reserves=(anna "$TREE" "" "a joined command" "$JOINED" --join "a joined root command" "$JOINED" "--join --root")
for ((i = 0; i < ${#reserves[@]}; i += 3)); do
    # shellcheck disable=SC2086
    expect "no control group: private memory bounded (${reserves[i]})" "1 GiB reserved
9 GiB refused" "$(MACSIM_NO_CGROUP=1 timeout "$(limit 60)" "$RUN" --mac "${reserves[i + 1]}" --out "$OUT" \
        ${reserves[i + 2]} -- python3 -c "$reserve" 2>&1)"
done

# Without a control group nothing would count the memory of a tmpfs that a user namespace made
# inside mounts: none is made, by anna, a joined command or an ordinary host user's sandbox; with
# one it is (the check is real). Rows: who, MACSIM_NO_CGROUP, the tree, options, the answer.
nested='unshare --user --mount true 2>/dev/null && echo made || echo refused'
nesteds=(
    "anna, no control group" 1 "$TREE" "" refused
    "a joined command, no control group" 1 "$JOINED" --join refused
    "anna, a control group" "" "$TREE" "" made
)
for ((i = 0; i < ${#nesteds[@]}; i += 5)); do
    # shellcheck disable=SC2086
    expect "user namespaces inside: ${nesteds[i]}" "${nesteds[i + 4]}" "$(MACSIM_NO_CGROUP=${nesteds[i + 1]} \
        timeout "$(limit 60)" "$RUN" --mac "${nesteds[i + 2]}" --out "$OUT" ${nesteds[i + 3]} -- sh -c "$nested" 2>&1)"
done
if user_sandbox; then
    expect "user namespaces inside: an ordinary host user's sandbox" refused \
        "$(timeout "$(limit 60)" "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" sh -c "$nested" 2>&1)"
fi
kill "$joined"
wait "$joined" 2>/dev/null

# The host's view of the sandbox's processes: anna's command and a joined root command.
start_sandbox sleep 1000
wait_until "$RUN" --mac "$TREE" --join true
group_of() { # PID CONTROLLER
    sed -n "s/^[0-9]*:$2:\(.*\)/\1/p" "/proc/$1/cgroup"
}
host_pid() { # the host pid of a process whose command line is exactly $1
    local f
    for f in /proc/[0-9]*/cmdline; do
        [[ $({ tr '\0' ' ' <"$f"; } 2>/dev/null) == "$1 " ]] && f=${f#/proc/} && echo "${f%/cmdline}" && return
    done
}
token=$((300000 + RANDOM))
"$RUN" --mac "$TREE" --join sleep "$token" >/dev/null 2>&1 &
STARTED_PIDS+=($!)
running() { [[ -n $(host_pid "$1") ]]; }
wait_until running "sleep $token"
if [[ -d /sys/fs/cgroup/pids && ! -e /sys/fs/cgroup/cgroup.controllers ]]; then
    for who in "sleep 1000" "sleep $token"; do
        pid=$(host_pid "$who")
        pids=$(group_of "$pid" pids) memory=$(group_of "$pid" memory)
        expect "$who: in the sandbox's group" yes "$([[ $pids == */macsim-* && $memory == */macsim-* ]] && echo yes)"
        expect "$who: processes bounded" 4096 "$(cat "/sys/fs/cgroup/pids$pids/pids.max")"
        expect "$who: memory bounded" $((8 << 30)) "$(cat "/sys/fs/cgroup/memory$memory/memory.limit_in_bytes")"
    done
elif [[ -e /sys/fs/cgroup/cgroup.controllers ]]; then
    group=$(sed -n 's/^0:://p' "/proc/$(host_pid "sleep 1000")/cgroup")
    expect "cgroup v2: processes bounded" 4096 "$(cat "/sys/fs/cgroup$group/pids.max")"
    expect "cgroup v2: memory bounded" $((8 << 30)) "$(cat "/sys/fs/cgroup$group/memory.max")"
fi
expect "/dev/shm has a size" $((1 << 20)) "$(sandbox sh -c 'df -k /dev/shm | tail -n 1' | awk '{print $2}')"
kill "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
expect "the group goes with the sandbox" "" "$(find /sys/fs/cgroup -maxdepth 6 -name "macsim-$SANDBOX_PID" 2>/dev/null)"

# fallocate keeping the size is refused past the file-size limit (32 GiB, where the tree may grow by
# more), and allowed below it; for anna and for a joined root command.
# (offset, length): below; past; crossing it.
export MACSIM_TREE_GROWTH=$((64 << 30))
keep='for range in 1G/1M 40G/1M 32767M/2M; do : >/Users/anna/kept && fallocate -n -o ${range%/*} -l ${range#*/} /Users/anna/kept 2>&1 && echo allowed; done; rm -f /Users/anna/kept'
refused="allowed
fallocate: fallocate failed: File too large
fallocate: fallocate failed: File too large"
expect "fallocate past the limit: anna" "$refused" "$(sandbox sh -c "$keep")"
start_sandbox sleep 1000
wait_until "$RUN" --mac "$TREE" --join true
expect "fallocate past the limit: joined root" "$refused" "$("$RUN" --mac "$TREE" --join /usr/libexec/macsim/admin "$keep" 2>&1)"
kill "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
unset MACSIM_TREE_GROWTH

# The same allocation on the roads past the filter's view of fallocate: an io_uring request (refused),
# and the system call of another architecture (i386's int 0x80; x32's numbers), whose arguments the
# filter would read in the wrong places: its process is ended (SIGSYS), whatever the host's kernel
# would answer (one without x32 says ENOSYS itself). io_uring is first shown to allocate on the host;
# where the processor takes no int 0x80 (a kernel without i386 calls, as under some hypervisors) no
# i386 call is made at all (SystemCallFilterTest.cpp runs the filter on one).
for road in uring i386 x32; do
    host=$(python3 "$HOST_PROBE" allocate "$road" "$WORK/host-kept" 40G 1M 2>/dev/null)
    refusal="killed by SIGSYS"
    if [[ $road == uring && $host != allocated ]] || [[ $road == i386 && $host == "killed by SIGSEGV" ]]; then
        echo "skipped: $road: the host makes no such call ($host)"
        continue
    fi
    [[ $road != uring ]] || refusal=EPERM
    got=$(sandbox python3 "$PROBE" allocate "$road" /Users/anna/kept 40G 1M 2>&1)
    expect "fallocate past the limit through $road: refused" "$refusal" "$got"
    expect "fallocate past the limit through $road: nothing allocated" 0 "$(du -k "$TREE/Users/anna/kept" | cut -f1)"
done
rm -f "$WORK/host-kept" "$TREE/Users/anna/kept"

# The tree's bound counts what the sandbox holds on the host's disk, against what the tree held
# when it was made: a tree that grows past it stops the sandbox, which says so, whether the growth
# is in files, ones deleted but held open, ones without a name (O_TMPFILE), the out folder (also the
# root's, where a start without --out has none but the tree's own /opt/out) or empty files
# (inodes); and growth spread over several starts adds up. No one file grows past what is left:
# the growth comes in two files of 50 MB each. Rows: what, the launcher's options, the command,
# what is said.
export MACSIM_TREE_GROWTH=$((64 << 20)) MACSIM_TREE_INODES=20000
hold='exec sleep 1000'
fill='head -c 50000000 /dev/urandom'
two() { echo "$fill >$1 && $fill >$2"; }
grows=(
    "files" "--out $OUT" "$(two /Users/anna/fill /Users/anna/more) && $hold" "*MiB, past the 64 MiB it may grow*"
    "files deleted but held open" "--out $OUT"
    "exec 3>/Users/anna/held 4>/Users/anna/kept && $(two '&3' '&4') && rm /Users/anna/held /Users/anna/kept && $hold"
    "*MiB, past the 64 MiB it may grow*"
    "files without a name" "--out $OUT" "python3 -c 'import os
with open(\"/dev/urandom\", \"rb\") as r:
    for _ in range(2):
        fd = os.open(\"/Users/anna\", os.O_TMPFILE | os.O_WRONLY, 0o600)
        os.set_inheritable(fd, True)
        for _ in range(50):
            os.write(fd, r.read(1 << 20))
os.execvp(\"sleep\", [\"sleep\", \"1000\"])'" "*MiB, past the 64 MiB it may grow*"
    "the out folder" "--out $OUT" "$(two /opt/out/fill /opt/out/more) && $hold" "*MiB, past the 64 MiB it may grow*"
    "the root's /opt/out without --out" --root "$(two /opt/out/fill /opt/out/more) && $hold"
    "*MiB, past the 64 MiB it may grow*"
    "empty files" "--out $OUT" "python3 -c 'import os
os.mkdir(\"/Users/anna/many\")
for i in range(30000):
    open(\"/Users/anna/many/%d\" % i, \"w\").close()
os.execvp(\"sleep\", [\"sleep\", \"1000\"])'" "*files and folders, past the 20000 it may add*"
)
# A fresh count for each row: what the tree holds now is where it starts.
fresh() { rm -rf "${TREE:?}/Users/anna/"* "$TREE/opt/out/"* "${OUT:?}"/* "$TREE.macsim-start"; }
for ((i = 0; i < ${#grows[@]}; i += 4)); do
    fresh
    # shellcheck disable=SC2086
    timeout "$(limit 100)" "$RUN" --mac "$TREE" ${grows[i + 1]} sh -c "${grows[i + 2]}" 2>"$WORK/err"
    expect "past the tree's bound, ${grows[i]}: stopped" 137 "$?"
    expect_match "past the tree's bound, ${grows[i]}: says so" "${grows[i + 3]}" "$(cat "$WORK/err")"
done
# One file stops at what the tree may still grow by (the file-size limit, for a joined command too,
# and fallocate's), so that it never carries the tree past its bound between two looks. Prints the
# limit (in 512-byte blocks), the size a write of 100 MB reached and what an allocation past it got.
one_file='ulimit -f; (head -c 100000000 /dev/zero >/Users/anna/one; :) 2>/dev/null; stat -c %s /Users/anna/one
fallocate -n -l 65M /Users/anna/one 2>&1; rm /Users/anna/one'
stops="$((64 << 11))
$((64 << 20))
fallocate: fallocate failed: File too large"
fresh
expect "one file: stops at the growth left" "$stops" "$(sandbox sh -c "$one_file" 2>&1)"
fresh
start_sandbox sleep 600
wait_until sandbox --join true || fail "could not join the sandbox"
expect "one file: stops at the growth left, for a joined command too" "$stops" "$(sandbox --join sh -c "$one_file" 2>&1)"
kill "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
fresh
sandbox sh -c 'head -c 40000000 /dev/urandom >/Users/anna/first'
expect "past the tree's bound over two starts: the first stays within it" 0 "$?"
left=$(sandbox python3 -c 'import resource; print(resource.getrlimit(resource.RLIMIT_FSIZE)[0])' 2>&1)
expect "past the tree's bound over two starts: the second's files may grow by what is left" yes \
    "$([[ $left =~ ^[0-9]+$ ]] && ((left <= (64 << 20) - 40000000 && left > (63 << 20) - 40000000)) && echo yes || echo "$left")"
timeout "$(limit 100)" "$RUN" --mac "$TREE" --out "$OUT" \
    sh -c 'head -c 20000000 /dev/urandom >/Users/anna/second && head -c 20000000 /dev/urandom >/Users/anna/third && exec sleep 1000' 2>"$WORK/err"
expect "past the tree's bound over two starts: the second is stopped" 137 "$?"
sandbox true 2>"$WORK/err"
expect "past the tree's bound: a later start is refused" 2 "$?"
expect_match "past the tree's bound: says why" "*refusing to start: its tree grew by 7? MiB*make it again*" \
    "$(cat "$WORK/err")"
unset MACSIM_TREE_GROWTH MACSIM_TREE_INODES
finish
