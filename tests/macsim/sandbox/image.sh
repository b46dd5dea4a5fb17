#!/usr/bin/env bash
# Started by host root, the sandbox keeps what it changes in its tree on a file system of a fixed
# size beside the tree (<tree>.macsim-changes): the tree stays as it was made, the changes stay over
# starts, one sandbox of a tree runs at a time, and whatever the sandbox writes there (files, ones
# deleted but held open, ones without a name, empty files, over several starts) stops at the bound
# when it is written, not at the watch's next look; the out folder still counts with it
# (macsim/README.md, "Limits"). A damage that only the changes show is made again by make-sample
# --if-stale.
source "$(dirname "$0")/fixture.sh"
require_root
unset MACSIM_NO_IMAGE MACSIM_NO_CGROUP
make_tree "$TREE"
mkdir -p "$OUT"
chown "$((BASE + 501)):$((BASE + 20))" "$OUT"
changes="$TREE.macsim-changes"

# The tree as it was made stays; the changes go to the image and stay over starts.
"$RUN" --mac "$TREE" --root -- sh -c 'echo note >/Users/anna/Notes.txt && mv /Applications/Sleeper.app /Users/anna/'
expect "the changes: kept beside the tree" "regular file" "$(stat -c %F "$changes" 2>&1)"
expect "the tree as it was made: untouched" "absent present" \
    "$([[ -e $TREE/Users/anna/Notes.txt ]] && echo present || echo absent) $([[ -d $TREE/Applications/Sleeper.app ]] && echo present || echo absent)"
expect "the changes: seen by the next start" "note |Notes.txt Sleeper.app| " \
    "$(sandbox sh -c 'cat /Users/anna/Notes.txt && echo "|$(ls /Users/anna)|$(ls /Applications)"' | tr '\n' ' ')"
# A folder's entries carry the inode numbers stat gives, in folders of both layers: the program
# tells an item by them.
expect "inode numbers: one per file, the same in a folder's list" ok "$(sandbox python3 -c '
import os
bad = [e.path for d in ("/", "/Users/anna", "/Users/anna/Sleeper.app/Contents", "/Applications", "/usr/bin")
       for e in os.scandir(d) if os.stat(e.path, follow_symlinks=False).st_dev == os.stat(d).st_dev
       and e.inode() != os.stat(e.path, follow_symlinks=False).st_ino]
print(bad or "ok")' 2>&1)"
# The tree's own usr hides a host tool with a character device 0/0; over the changes too.
mknod "$TREE/usr/bin/id" c 0 0
expect "a tool the tree hides: hidden" hidden "$(sandbox sh -c 'test -e /usr/bin/id && echo shown || echo hidden')"
rm "$TREE/usr/bin/id"

# One sandbox of a tree at a time: a second start is refused, saying so; --join reaches the first.
start_sandbox sleep 600
wait_until sandbox --join true || fail "could not join the sandbox"
sandbox true 2>"$WORK/err"
expect "a second start: refused" 2 "$?"
expect_match "a second start: says why" "*another sandbox of $TREE is running*--join*" "$(cat "$WORK/err")"
expect "a second start: the first is joined" joined "$(sandbox --join echo joined)"
# Mounted inside alone: the host shows no mount of the tree, and a launcher killed outright leaves
# no loop device holding the image.
expect "while it runs: no mount on the host" "" "$(grep -F " $TREE" /proc/self/mountinfo)"
loops() { grep -lsF "$changes" /sys/block/loop*/loop/backing_file; }
expect "while it runs: one loop device holds the image" 1 "$(loops | wc -l)"
kill -KILL "$SANDBOX_PID"
wait "$SANDBOX_PID" 2>/dev/null
no_loops() { [[ -z $(loops) ]]; }
wait_until no_loops || fail "a launcher killed outright: a loop device still holds the image ($(loops))"
expect "after a launcher killed outright: the next start works" 0 "$(sandbox true; echo $?)"

# The bound holds as it is written. Rows: what, the command (its second write goes past 64 MiB),
# the status of the next start (2: refused, the tree being full; 0: what was held is freed).
export MACSIM_TREE_GROWTH=$((64 << 20)) MACSIM_TREE_INODES=2000
fill='head -c 50000000 /dev/urandom'
grows=(
    "files" "$fill >/Users/anna/fill && $fill >/Users/anna/more" 2
    "files deleted but held open"
    "exec 3>/Users/anna/held 4>/Users/anna/kept && rm /Users/anna/held /Users/anna/kept && $fill >&3 && $fill >&4" 0
    "files without a name" "python3 -c 'import os
for _ in range(2):
    fd = os.open(\"/Users/anna\", os.O_TMPFILE | os.O_WRONLY, 0o600)
    for _ in range(50):
        os.write(fd, os.urandom(1 << 20))'" 0
    "empty files" "python3 -c 'import os
os.mkdir(\"/Users/anna/many\")
for i in range(3000):
    open(\"/Users/anna/many/%d\" % i, \"w\").close()'" 2
)
fresh() { rm -f "$changes" "$TREE.macsim-start"; }
for ((i = 0; i < ${#grows[@]}; i += 3)); do
    fresh
    sandbox sh -c "${grows[i + 1]}" 2>"$WORK/err"
    status=$?
    expect_match "past the bound, ${grows[i]}: refused as it is written" "1 *No space left on device*" \
        "$status $(cat "$WORK/err")"
    # What the image holds on the host's disk stays within the bound and the file system's own.
    held=$(du -k "$changes" | cut -f1)
    expect "past the bound, ${grows[i]}: the host holds no more" yes "$( ((held < (64 << 10) + 24 * 1024)) && echo yes || echo "$held KiB")"
    sandbox true 2>/dev/null
    expect "past the bound, ${grows[i]}: the next start" "${grows[i + 2]}" "$?"
done
# Growth over starts adds up: the first start's 40 MB stay, the second's 40 MB meet the bound.
fresh
sandbox sh -c "head -c 40000000 /dev/urandom >/Users/anna/first"
expect "over two starts: the first stays within the bound" 0 "$?"
# The second write stops at what is left: at the file-size limit or at the file system's end.
expect "over two starts: the second meets it" short "$(sandbox sh -c "(head -c 40000000 /dev/urandom >/Users/anna/second) 2>/dev/null
[ \$(stat -c %s /Users/anna/second) -lt 40000000 ] && echo short" 2>/dev/null)"
# The out folder lies on the host's disk: the watch counts it with the changes.
fresh
rm -f "$OUT"/*
timeout "$(limit 100)" "$RUN" --mac "$TREE" --out "$OUT" \
    sh -c "$fill >/Users/anna/fill && $fill >/opt/out/fill && exec sleep 1000" 2>"$WORK/err"
expect "the out folder with the changes: stopped" 137 "$?"
expect_match "the out folder with the changes: says so" "*MiB, past the 64 MiB it may grow*" "$(cat "$WORK/err")"
sandbox true 2>"$WORK/err"
expect_match "past the bound: a later start is refused" "2 *refusing to start: its tree grew by*" \
    "$? $(cat "$WORK/err")"
rm -f "$OUT"/*
unset MACSIM_TREE_GROWTH MACSIM_TREE_INODES

# A damage that only the changes show: the start is refused, and make-sample --if-stale, which
# sees it from the note beside the tree or by asking inside, makes the tree again without them.
sample="$WORK/macs/sample"
make_sample "$sample"
run_sample() { "$RUN" --mac "$sample" --out "$OUT" "$@"; }
damages=(
    "the marker gone" "rm /private/var/macsim/marker" "the sandbox changed what it needs of it"
    "/opt/out a link" "rmdir /opt/out && ln -s / /opt/out" "/opt/out is not a folder"
    "/Applications a link" "mv /Applications /Apps && ln -s /Apps /Applications" "/Applications is not a folder"
)
for ((i = 0; i < ${#damages[@]}; i += 3)); do
    "$RUN" --mac "$sample" --root -- sh -c "${damages[i + 1]}"
    expect "${damages[i]}: damaged" 0 "$?"
    said=$(timeout "$(limit 120)" "$SOURCE_DIR/macsim/make-sample" "$sample" --variant minimal --build "$MACSIM_BUILD" \
        --if-stale 2>&1)
    expect_match "${damages[i]}: made again, saying why" "*again: it is damaged (${damages[i + 2]})*" "$said"
    run_sample test -d /Applications -a ! -L /Applications -a -f /private/var/macsim/marker
    expect "${damages[i]}: the next start works" 0 "$?"
done
finish
