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

# Full again, and install-program alone (as a test that installs into a kept tree): it has the
# tree made again, saying so, and installs.
rm -f "$changes" "$sample.macsim-start"
MACSIM_TREE_GROWTH=$((96 << 20)) "$RUN" --mac "$sample" --root -- sh -c \
    'for i in 1 2 3; do head -c 50000000 /dev/zero >/Users/anna/fill$i; done' 2>/dev/null
said=$(timeout "$(limit 120)" "$SOURCE_DIR/macsim/install-program" "$sample" "$binary" 2>&1)
expect "a full image, then install-program alone: it installs" 0 "$?"
expect_match "a full image, then install-program alone: made again, saying so" "*again: it is damaged (*)*" "$said"
expect "a full image, then install-program alone: the program runs after" 0 "$(runs_program; echo $?)"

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
# that fails inside (or the watch stops it), the host keeps room, the image stays sound, and ./run's
# sequence makes the full tree again.
small="$WORK/small"
truncate -s 256M "$WORK/small.img"
mkfs.ext4 -q -F "$WORK/small.img"
mkdir "$small"
mount -o loop "$WORK/small.img" "$small" || { echo "skipped: cannot mount a small file system"; finish; }
trap 'umount -l "$small"; cleanup' EXIT
sample="$small/macs/sample"
changes="$sample.macsim-changes"
make_sample "$sample"
"$RUN" --mac "$sample" --root true 2>"$WORK/err"
expect_match "a small host: the image is made for it" "*may grow by * MiB, not 16384 MiB*" "$(cat "$WORK/err")"
# The host's own files then take most of its room: a start may add only what is left.
fallocate -l "$(($(df -B1M --output=avail "$small" | tail -1) - 40))M" "$small/host-file"
"$RUN" --mac "$sample" --root -- sh -c 'head -c 60000000 /dev/zero >/Users/anna/big; s=$?; rm /Users/anna/big; exit $s' \
    2>"$WORK/err"
expect_match "a small host that filled since: the start may add what is left, no more" \
    "[1-9]* *this start may add * MiB*" "$? $(tr '\n' ' ' <"$WORK/err")"
free=$(df -B1M --output=avail "$small" | tail -1)
expect "a small host that filled since: it keeps room" yes "$( ((free >= 8)) && echo yes || echo "$free MiB")"
rm "$small/host-file"
"$RUN" --mac "$sample" --root -- sh -c 'for i in 1 2 3 4; do head -c 100000000 /dev/zero >/Users/anna/big$i; done' \
    2>"$WORK/err"
err=$(cat "$WORK/err")
expect "a small host: the write past what it can keep fails inside (or is stopped)" yes \
    "$([[ $err == *"No space left on device"* || $err == *"the sandbox is stopped"* ]] && echo yes || echo "$err")"
free=$(df -B1M --output=avail "$small" | tail -1)
expect "a small host: it keeps room" yes "$( ((free >= 8)) && echo yes || echo "$free MiB")"
e2fsck -fn "$changes" >/dev/null 2>&1
expect "a small host: the image is sound" 0 "$?"
said=$(prepare)
expect "a small host, then ./run's sequence: it works" 0 "$?"
expect_match "a small host: the full tree made again, saying so" "*again: it is damaged (*)*" "$said"
expect "a small host: the program runs after" 0 "$(runs_program; echo $?)"
finish
