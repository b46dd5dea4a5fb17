#!/usr/bin/env bash
# A tree's image of changes that is full or damaged is made again at the next ./run (make-sample
# --if-stale, then install-program, as ./run does), and an image never holds more than the host's
# file system can keep: on a host with less room than the bound it is made smaller, and a write past
# it fails inside rather than fill the host (macsim/README.md, "Limits").
source "$(dirname "$0")/fixture.sh"
require_root
[[ -w /dev/loop-control ]] && command -v mkfs.ext4 >/dev/null ||
    { echo "skipped: this host offers no loop device or no mkfs.ext4"; exit 77; }
unset MACSIM_NO_IMAGE MACSIM_NO_CGROUP
binary="$MACSIM_BUILD/macsim/bin/macsim-app"
sample="$WORK/macs/sample"
changes="$sample.macsim-changes"
# ./run's preparation of its sample Mac.
prepare() {
    timeout "$(limit 120)" "$SOURCE_DIR/macsim/make-sample" "$sample" --variant minimal --build "$MACSIM_BUILD" \
        --if-stale 2>&1 && timeout "$(limit 120)" "$SOURCE_DIR/macsim/install-program" "$sample" "$binary" 2>&1
}
runs_program() { "$RUN" --mac "$sample" --root -- test -x /Applications/Clearnook.app/Contents/MacOS/Clearnook; }
make_sample "$sample"

# Full: its first start made the image for a small bound, and files filled it to its end; then
# ./run's sequence with the usual bound.
MACSIM_TREE_GROWTH=$((96 << 20)) "$RUN" --mac "$sample" --root -- sh -c \
    'for i in 1 2 3; do head -c 50000000 /dev/zero >/Users/anna/fill$i; done' 2>/dev/null
said=$(prepare)
expect "a full image, then ./run's sequence: it works" 0 "$?"
expect_match "a full image: made again, saying so" "*again: it is damaged (*)*changes made in it go*" "$said"
expect "a full image: the program runs after" 0 "$(runs_program; echo $?)"
expect "a full image: the fill is gone" absent "$("$RUN" --mac "$sample" --root -- sh -c 'ls /Users/anna/fill1 2>/dev/null || echo absent')"

# Damaged: its file system noted an error (as ext4 does when a write cannot be kept or a second
# mount wrote over it).
"$RUN" --mac "$sample" --root -- sh -c 'echo kept >/Users/anna/mine'
python3 -c 'import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(1024 + 0x3A); state = int.from_bytes(f.read(2), "little"); f.seek(1024 + 0x3A)
    f.write((state | 2).to_bytes(2, "little"))' "$changes"
"$RUN" --mac "$sample" --root true 2>"$WORK/err"
expect_match "a damaged image: the start is refused, saying why" "2 *damaged (its file system noted errors)*" \
    "$? $(cat "$WORK/err")"
said=$(prepare)
expect "a damaged image, then ./run's sequence: it works" 0 "$?"
expect_match "a damaged image: made again, saying so" "*again: it is damaged (*)*changes made in it go*" "$said"
expect "a damaged image: the program runs after" 0 "$(runs_program; echo $?)"
e2fsck -fn "$changes" >/dev/null 2>&1
expect "a damaged image: the new image is sound" 0 "$?"

# A host file system smaller than the bound: the image is made for what it can keep, a write past
# that fails inside, the host keeps room, and the image stays sound for the next start.
small="$WORK/small"
truncate -s 256M "$WORK/small.img"
mkfs.ext4 -q -F "$WORK/small.img"
mkdir "$small"
mount -o loop "$WORK/small.img" "$small" || { echo "skipped: cannot mount a small file system"; finish; }
trap 'umount -l "$small"; cleanup' EXIT
mkdir -m 700 "$small/macs"
tree="$small/macs/mac"
make_tree "$tree"
# The sandbox fills its image, the host looks at its free space, then the sandbox frees it again.
"$RUN" --mac "$tree" --out "$WORK/small-out" --root -- sh -c 'for i in 1 2 3 4; do
        head -c 100000000 /dev/zero >/Users/anna/big$i || break; done; sync; echo $i >/opt/out/full
    while [ ! -e /opt/out/seen ]; do sleep 0.1; done; rm /Users/anna/big*; [ $i != 4 ]' 2>"$WORK/err" &
filler=$!
STARTED_PIDS+=("$filler")
full() { [[ -e $WORK/small-out/full ]]; }
wait_until full || sleep "$(limit 30)"
free=$(df -B1M --output=avail "$small" | tail -1)
touch "$WORK/small-out/seen"
wait "$filler"
expect_match "a small host: the write past what it can keep fails inside" "0 *may grow by * MiB, not 16384 MiB*" \
    "$? $(tr '\n' ' ' <"$WORK/err")"
expect "a small host: it kept room while the image was full" yes "$( ((free >= 8)) && echo yes || echo "$free MiB")"
expect "a small host: the next start works" 0 "$("$RUN" --mac "$tree" --root true; echo $?)"
e2fsck -fn "$tree.macsim-changes" >/dev/null 2>&1
expect "a small host: the image is sound" 0 "$?"
finish
