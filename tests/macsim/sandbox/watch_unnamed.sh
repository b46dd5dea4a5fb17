#!/usr/bin/env bash
# The watch of what the sandbox holds on the host's disk counts the folders without a name that its
# processes keep as their working folder, and no number of descriptors delays its look at the out
# folder: the files without a name are searched by a process of the watch's own (macsim/README.md,
# "Limits").
source "$(dirname "$0")/fixture.sh"
require_root
unset MACSIM_NO_CGROUP
make_tree "$TREE"
mkdir -p "$OUT"
chown "$((BASE + 501)):$((BASE + 20))" "$OUT"
export MACSIM_TREE_GROWTH=$((16 << 20)) MACSIM_TREE_INODES=200000

# A folder of 30,000 long names (6 to 10 MiB of entries, within the bound while it has a name) loses
# its entries and its name but stays the working folder of a process; then 12 MiB in a file.
timeout "$(limit 100)" "$RUN" --mac "$TREE" --out "$OUT" python3 -c '
import os, time
os.mkdir("/opt/out/d")
os.chdir("/opt/out/d")
open("f", "w").close()
names = ["x" * 200 + str(i) for i in range(30000)]
for name in names:
    os.link("f", name)
for name in names + ["f"]:
    os.unlink(name)
os.rmdir("/opt/out/d")
time.sleep(3)
with open("/opt/out/file", "wb") as f:
    f.write(bytes(12 << 20))
time.sleep(1000)' 2>"$WORK/err"
expect "a folder without a name held as the working folder: stopped" 137 "$?"
expect_match "a folder without a name held as the working folder: says so" "*past the 16 MiB it may grow*" \
    "$(cat "$WORK/err")"
rm -rf "$OUT"/* "$TREE.macsim-start"

# Sixty-four processes hold as many descriptors as they may; then two files of 12 MiB go into the
# out folder.
timeout "$(limit 100)" "$RUN" --mac "$TREE" --out "$OUT" python3 -c '
import os, resource, time
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
held = os.open("/dev/null", os.O_RDONLY)
for _ in range(min(hard, 40000) - 16):
    os.dup(held)
for _ in range(63):
    if os.fork() == 0:
        time.sleep(1000)
time.sleep(2)
for name in ("one", "two"):
    with open("/opt/out/" + name, "wb") as f:
        f.write(bytes(12 << 20))
open("/opt/out/written", "w").close()
time.sleep(1000)' 2>"$WORK/err" &
sandbox_pid=$!
STARTED_PIDS+=("$sandbox_pid")
written() { [[ -e $OUT/written ]]; }
wait_until written || fail "the out folder was not written"
# The next look comes within a few seconds, however many descriptors there are.
status_of "$sandbox_pid"
expect "many descriptors, then a write into the out folder: stopped" 137 "$STATUS"
expect_match "many descriptors: says so" "*past the 16 MiB it may grow*" "$(cat "$WORK/err")"
finish
