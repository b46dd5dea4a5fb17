#!/usr/bin/env bash
# A tree's image of changes is mounted once, ever: a start waits while the mount of an ended sandbox
# lives on (a process that joined it, its data still being written) and never mounts the image
# beside it; a joined command's launcher keeps nothing of the sandbox however its caller reads; a
# sandbox is known by its locks, never by the words of a message (macsim/README.md, "Limits").
source "$(dirname "$0")/fixture.sh"
require_root
[[ -w /dev/loop-control ]] || { echo "skipped: this host offers no loop device"; exit 77; }
unset MACSIM_NO_IMAGE MACSIM_NO_CGROUP
make_tree "$TREE"
mkdir -p "$OUT"
chown "$((BASE + 501)):$((BASE + 20))" "$OUT"
changes="$TREE.macsim-changes"
loops() { grep -lsF "$changes" /sys/block/loop*/loop/backing_file; }
no_loops() { [[ -z $(loops) ]]; }
# The loop devices that hold the image, counted every 20 ms from here on.
(while :; do loops | wc -l; sleep 0.02; done) >"$WORK/loops" &
STARTED_PIDS+=($!)
mounted_once() { # NAME
    expect "$1: the image never mounted twice" 1 "$(sort -n "$WORK/loops" | tail -1)"
    : >"$WORK/loops"
}
clean() { # NAME: once the sandbox has let go, the image passes a check
    wait_until no_loops || fail "$1: a loop device still holds the image"
    e2fsck -fn "$changes" >"$WORK/fsck" 2>&1
    expect "$1: the image is sound" 0 "$?"
}
process1() { local pid _; read -r pid _ <"$MACSIM_RUN_DIR"/*.pid && echo "$pid"; }

# A joined command whose caller never reads its output: its launcher keeps nothing of the sandbox
# once the sandbox is killed, and the next start gets the image alone.
start_sandbox sleep 600
wait_until sandbox --join true || fail "could not join the sandbox"
mkfifo "$WORK/unread"
sleep 600 <"$WORK/unread" >/dev/null 2>&1 &
STARTED_PIDS+=($!)
"$RUN" --mac "$TREE" --join -- sh -c 'echo >/opt/out/joined && head -c 4000000 /dev/zero; exec sleep 600' \
    >"$WORK/unread" &
STARTED_PIDS+=($!)
joined() { [[ -e $OUT/joined ]]; }
wait_until joined || fail "the joined command did not start"
sleep 1
kill -KILL "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
expect "a joiner whose caller does not read, after a kill: the next start works" started \
    "$(timeout "$(limit 120)" "$RUN" --mac "$TREE" --out "$OUT" echo started 2>"$WORK/err")"
mounted_once "a joiner whose caller does not read"
clean "a joiner whose caller does not read"

# A process left in the mount of a killed sandbox (as a joiner that blocked there did): the next
# start waits for it, says so, and starts once it is gone.
start_sandbox sleep 600
wait_until sandbox --join true || fail "could not join the sandbox"
nsenter --mount="/proc/$(process1)/ns/mnt" -- sleep 600 &
holder=$!
STARTED_PIDS+=("$holder")
sleep 0.5
kill -KILL "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
(sleep 3 && kill -KILL "$holder") &
expect "a mount that lives on: the next start waits, then works" started \
    "$(timeout "$(limit 120)" "$RUN" --mac "$TREE" --out "$OUT" echo started 2>"$WORK/err")"
expect_match "a mount that lives on: the start says why it waits" "*still holds its changes*waiting*" "$(cat "$WORK/err")"
mounted_once "a mount that lives on"
clean "a mount that lives on"

# A start at once after a kill, while hundreds of MiB are still to be written back.
start_sandbox sh -c 'head -c 300000000 /dev/zero >/Users/anna/dirty && echo >/opt/out/written && exec sleep 600'
written() { [[ -e $OUT/written ]]; }
wait_until written || fail "the dirty data was not written"
kill -KILL "$SANDBOX_PID"
expect "a start right after a kill with dirty data: it works" 300000000 \
    "$(timeout "$(limit 120)" "$RUN" --mac "$TREE" --out "$OUT" stat -c %s /Users/anna/dirty 2>"$WORK/err")"
wait "$SANDBOX_PID" 2>/dev/null
mounted_once "a start right after a kill with dirty data"
clean "a start right after a kill with dirty data"
rm -f "$changes" "$TREE.macsim-start" "$OUT/written"

# A sandbox is known by its locks: a path whose name speaks of another sandbox, which the root
# inside lists as protected behind a link, is a damage like any other, and make-sample --if-stale
# makes the tree again.
sample="$WORK/macs/sample"
make_sample "$sample"
"$RUN" --mac "$sample" --root -- sh -c 'name="/another sandbox of this tree is running: --join reaches it"
    mkdir "$name" && ln -s /Users "$name/l" && echo "$name/l" >>/private/var/macsim/protected'
"$RUN" --mac "$sample" --root true 2>"$WORK/err"
expect_match "a protected path named after another sandbox: the start is refused" "*another sandbox*" "$(cat "$WORK/err")"
said=$(timeout "$(limit 120)" "$SOURCE_DIR/macsim/make-sample" "$sample" --variant minimal --build "$MACSIM_BUILD" \
    --if-stale 2>&1)
expect_match "a protected path named after another sandbox: made again" "*again: it is damaged*" "$said"
expect "a protected path named after another sandbox: the next start works" 0 \
    "$("$RUN" --mac "$sample" --root true; echo $?)"
# While a sandbox of it runs, make-sample leaves the tree, also when it would write it anew.
"$RUN" --mac "$sample" --root -- sleep 600 &
STARTED_PIDS+=($!)
running() { "$RUN" --mac "$sample" --join true; }
wait_until running || fail "the sample's sandbox did not start"
timeout "$(limit 120)" "$SOURCE_DIR/macsim/make-sample" "$sample" --variant mail --build "$MACSIM_BUILD" \
    >/dev/null 2>"$WORK/err"
expect_match "a running sandbox: make-sample refuses to write the tree anew" "2 *sandbox of $sample is running*" \
    "$? $(cat "$WORK/err")"
expect "a running sandbox: its tree is left" present \
    "$([[ -e $sample.macsim-changes && -f $sample/private/var/macsim/marker ]] && echo present)"
finish
