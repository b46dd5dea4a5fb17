#!/usr/bin/env bash
# scripts/bench finds make-tree beside the checkout (../shared/bench/make-tree), wherever the
# checkout lies, and names no absolute path of its own.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if grep -nE '(^|[^$A-Za-z_{])/(work|home|root|srv)/' "$checkout/scripts/bench"; then
    echo "FAIL: scripts/bench names an absolute path" >&2
    exit 1
fi

# A copy of the checkout's script in another place finds the shared folder beside that place.
mkdir -p "$tmp/elsewhere/clone/scripts" "$tmp/elsewhere/shared/bench"
cp "$checkout/scripts/bench" "$tmp/elsewhere/clone/scripts/bench"
printf '#!/bin/sh\nexit 0\n' >"$tmp/elsewhere/shared/bench/make-tree"
chmod +x "$tmp/elsewhere/shared/bench/make-tree"
found=$(env -u CLEARNOOK_MAKE_TREE bash "$tmp/elsewhere/clone/scripts/bench" --make-tree)
[[ "$(readlink -f "$found")" == "$tmp/elsewhere/shared/bench/make-tree" ]] \
    || { echo "FAIL: found $found" >&2; exit 1; }

# CLEARNOOK_MAKE_TREE still wins.
found=$(CLEARNOOK_MAKE_TREE=/opt/other/make-tree bash "$tmp/elsewhere/clone/scripts/bench" --make-tree)
[[ "$found" == /opt/other/make-tree ]] || { echo "FAIL: override gave $found" >&2; exit 1; }

# Without a make-tree and without a tree, it stops before building anything, naming the path.
rm "$tmp/elsewhere/shared/bench/make-tree"
status=0
out=$(cd "$tmp" && env -u CLEARNOOK_MAKE_TREE CLEARNOOK_BENCH_TREE="$tmp/none" \
    bash "$tmp/elsewhere/clone/scripts/bench" 2>&1) || status=$?
[[ $status -eq 2 && "$out" == *"no make-tree at $tmp/elsewhere/clone/../shared/bench/make-tree"* ]] \
    || { echo "FAIL: status $status, output: $out" >&2; exit 1; }
echo "ok"
