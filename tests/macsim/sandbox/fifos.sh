#!/usr/bin/env bash
# The host's tools never block on what lies in a tree: the sandbox's root replaces the marker, the
# note of an unfinished tree or the list of applications to start by a FIFO; macsim/run (also
# --join), install-program, make-sample (also --if-stale, as ./run calls it) and tests/sim-run on
# the kept tree each end within a time limit, and say why they refuse. Also through --join and for
# an ordinary host user (macsim/README.md, "The sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
binary="$MACSIM_BUILD/macsim/bin/macsim-app"
marker=/private/var/macsim/marker
# host_tools NAME TREE [RUN…]: each host tool on TREE after its marker became a FIFO.
host_tools() {
    local name=$1 tree=$2
    shift 2
    local run=("${@:-$RUN}")
    ends "$name: macsim/run refuses" 2 "${run[@]}" --mac "$tree" --out "$OUT" true
    expect_match "$name: macsim/run says why" "*marker is missing or not a regular file*" "$(cat "$WORK/err")"
    ends "$name: install-program refuses" 2 "${run[@]:0:${#run[@]}-1}" "$SOURCE_DIR/macsim/install-program" "$tree" "$binary"
    ends "$name: make-sample refuses" 2 "${run[@]:0:${#run[@]}-1}" "$SOURCE_DIR/macsim/make-sample" "$tree" \
        --variant minimal --build "$MACSIM_BUILD"
    expect_match "$name: make-sample says why" "*not a sample Mac*" "$(cat "$WORK/err")"
    ends "$name: make-sample --if-stale refuses" 2 "${run[@]:0:${#run[@]}-1}" "$SOURCE_DIR/macsim/make-sample" "$tree" \
        --variant minimal --build "$MACSIM_BUILD" --if-stale
}

make_sample "$TREE"
set_password given
as_root "rm $marker && mkfifo -m 644 $marker"
expect "the marker is a FIFO" p "$(stat -c %A "$TREE$marker" | cut -c1)"
host_tools "a fresh sandbox" "$TREE"

# The note and the list of applications as FIFOs: the tree is still replaced, and still starts.
rm -rf "$TREE"
make_sample "$TREE"
set_password given
as_root "mkfifo /.clearnook-macsim-incomplete && sed -i '/^complete\$/d' $marker"
ends "the note a FIFO: make-sample replaces the tree" 0 "$SOURCE_DIR/macsim/make-sample" "$TREE" \
    --variant minimal --build "$MACSIM_BUILD"
set_password given
as_root "rm /private/var/macsim/autostart && mkfifo /private/var/macsim/autostart"
ends "the list of applications a FIFO: the sandbox starts" 0 "$RUN" --mac "$TREE" --out "$OUT" true
expect_match "it says why nothing started" "*autostart*" "$(cat "$WORK/err")"
sandbox sh -c "rm /private/var/macsim/state/admin/password && mkfifo /private/var/macsim/state/admin/password"
ends "the password state a FIFO: the administrator answers" 1 "$RUN" --mac "$TREE" --out "$OUT" \
    /usr/libexec/macsim/admin true

# tests/sim-run on a kept tree whose marker the sandbox's root made a FIFO.
simwork="$WORK/macs/sim"
timeout 120 "$SOURCE_DIR/tests/sim-run" --work "$simwork" --keep -- sh -c \
    "mkdir -p /private/var/macsim/state/admin && echo given >/private/var/macsim/state/admin/password &&
    /usr/libexec/macsim/admin 'rm $marker && mkfifo $marker'"
ends "sim-run on the kept tree refuses" 2 "$SOURCE_DIR/tests/sim-run" --work "$simwork" -- true

# Through --join: the FIFO is made while the sandbox runs; joining it refuses too.
rm -rf "$TREE"
make_sample "$TREE"
set_password given
start_sandbox sleep 1000
wait_until sandbox --join true || fail "could not join the sandbox"
sandbox --join /usr/libexec/macsim/admin "rm $marker && mkfifo $marker"
ends "--join refuses" 2 "$RUN" --mac "$TREE" --join true
host_tools "--join" "$TREE"

# An ordinary host user's sandbox makes the FIFO; that user's tools end too.
if user_sandbox; then
    "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" sh -c "rm $marker && mkfifo $marker"
    OUT=$UOUT host_tools "ordinary user" "$UTREE" "${USER_RUN[@]}"
fi
finish
