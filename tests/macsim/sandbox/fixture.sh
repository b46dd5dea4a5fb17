# Shared by the sandbox tests: a small simulated Mac in a temporary folder, the launcher, checks.
# Sourced by each test; every test gets its own folder under MACSIM_TEST_TMP, removed on exit.
set -u

: "${MACSIM_BUILD:?}" "${MACSIM_TEST_TMP:?}"
SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
RUN="$SOURCE_DIR/macsim/run"
ADMIN="$MACSIM_BUILD/macsim/bin/macsim-admin"
BASE=$(sed -n 's/^MACSIM_HOST_ID_BASE=//p' "$SOURCE_DIR/macsim/ids.env")
export MACSIM_BUILD
# Tests that need a display start their own.
unset DISPLAY XAUTHORITY

mkdir -p "$MACSIM_TEST_TMP"
WORK=$(mktemp -d "$MACSIM_TEST_TMP/$(basename "$0" .sh).XXXXXX")
# Other users may pass through (to their own folder, $WORK/user), not look in. A tree lies in a
# folder that only its user enters (mode 0700): the launcher refuses any other.
chmod 711 "$WORK"
mkdir -m 700 "$WORK/macs"
TREE="$WORK/macs/mac"
OUT="$WORK/out"
export MACSIM_RUN_DIR="$WORK/run"
# The tests look at what the sandbox did to its tree from the host: its changes go to the tree
# itself, as where the host offers no image for them. image.sh covers the image.
export MACSIM_NO_IMAGE=1
FAILURES=0
STARTED_PIDS=()

cleanup() {
    local pid
    for pid in "${STARTED_PIDS[@]}"; do
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf --one-file-system "$WORK"
}
trap cleanup EXIT

# make_tree DIR [HOST_UID]: the smallest tree the launcher accepts, with one stand-in application.
# Owned as the generator owns it (system folders by the sandbox's root, the home by anna), or all by
# HOST_UID for a tree meant for an ordinary host user.
make_tree() {
    local t=$1 owner=${2-}
    mkdir -p "$t"/{Users/anna,Applications,Library,private/tmp,private/var/macsim/state/admin,private/etc,usr/bin,dev,opt}
    ln -s private/tmp "$t/tmp"
    ln -s private/var "$t/var"
    ln -s private/etc "$t/etc"
    local link
    for link in bin sbin lib lib32 lib64 libx32; do
        if [[ -L /$link ]]; then ln -s "usr/$link" "$t/$link"; fi
    done
    chmod 1777 "$t/private/tmp"
    printf 'clearnook-macsim-tree 1\n' >"$t/private/var/macsim/marker"
    printf '#!/bin/sh\necho "stand-in osascript $*"\n' >"$t/usr/bin/osascript"
    # A stand-in that shadows a host tool of the same path.
    printf '#!/bin/sh\necho "stand-in logname"\n' >"$t/usr/bin/logname"
    chmod 755 "$t/usr/bin/osascript" "$t/usr/bin/logname"
    make_app "$t/Applications/Sleeper.app" Sleeper
    mkdir -p "$t/usr/libexec/macsim"
    cp "$ADMIN" "$t/usr/libexec/macsim/admin"
    if [[ -n $owner ]]; then
        chown -R "$owner:$owner" "$t"
    elif [[ $(id -u) == 0 ]]; then
        chown -R "$BASE:$BASE" "$t"
        chown -R "$((BASE + 501)):$((BASE + 20))" "$t/Users/anna"
    fi
}

# make_sample TREE [ARGS…]: a minimal sample Mac written by make-sample (2 minutes at most).
make_sample() {
    timeout "$(limit 120)" "$SOURCE_DIR/macsim/make-sample" "$1" --variant minimal --build "$MACSIM_BUILD" "${@:2}" >/dev/null
}

# make_app BUNDLE NAME: an application whose process runs an executable inside the bundle
# (the script execs a copy of sleep kept in Contents/Resources).
make_app() {
    local bundle=$1 name=$2
    mkdir -p "$bundle/Contents/MacOS" "$bundle/Contents/Resources"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>CFBundleExecutable</key><string>%s</string></dict></plist>\n' \
        "$name" >"$bundle/Contents/Info.plist"
    printf '#!/bin/sh\nexec "${0%%/MacOS/*}/Resources/sleep" 100000\n' >"$bundle/Contents/MacOS/$name"
    chmod 755 "$bundle/Contents/MacOS/$name"
    cp "$(readlink -f /usr/bin/sleep)" "$bundle/Contents/Resources/sleep"
}

# Shell code for commands run inside (no procps needed): pids_of CMDLINE prints the pids whose
# command line is exactly CMDLINE.
PIDS_OF='pids_of() { for p in /proc/[0-9]*; do [ "$(tr "\0" " " <"$p/cmdline" 2>/dev/null)" = "$1 " ] && echo "${p#/proc/}"; done; true; };'

# The attacks' helper on the host and inside; the ordinary host user of user_sandbox.
HOST_PROBE="$SOURCE_DIR/tests/macsim/sandbox/probe.py"
PROBE=/opt/clearnook/tests/macsim/sandbox/probe.py
USER_ID=65534

# user_sandbox: a tree (UTREE), out folder (UOUT) and records of the ordinary host user USER_ID under
# $WORK/user; USER_RUN is the launcher run by that user, up to its options. Fails (with a note)
# when that user cannot start a sandbox here.
user_sandbox() {
    UTREE="$WORK/user/mac"
    UOUT="$WORK/user/out"
    mkdir -p -m 700 "$WORK/user"
    mkdir -p "$WORK/user/run" "$UOUT"
    make_tree "$UTREE" "$USER_ID"
    chown "$USER_ID:$USER_ID" "$WORK/user" "$WORK/user/run" "$UOUT"
    USER_RUN=(setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups
        env -i PATH=/usr/bin:/bin MACSIM_BUILD="$MACSIM_BUILD" MACSIM_RUN_DIR="$WORK/user/run" "$RUN")
    "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" true 2>/dev/null && return 0
    echo "skipped: user $USER_ID cannot start a sandbox here"
    return 1
}

# set_password STATE [TREE]: what the simulated Mac says about the administrator password.
set_password() {
    # As the generator makes state files: anyone inside may change them.
    mkdir -p -m 777 "${2:-$TREE}/private/var/macsim/state/admin"
    printf '%s\n' "$1" >"${2:-$TREE}/private/var/macsim/state/admin/password"
    chmod 666 "${2:-$TREE}/private/var/macsim/state/admin/password"
}

# as_root SCRIPT: the script through the administrator broker, as the sandbox's root.
as_root() {
    sandbox /usr/libexec/macsim/admin "$1"
}

# sandbox ARGS...: the launcher on the test's tree and out folder.
sandbox() {
    "$RUN" --mac "$TREE" --out "$OUT" "$@"
}

# start_sandbox ARGS...: a sandbox in the background, killed when the test ends; sets SANDBOX_PID.
start_sandbox() {
    "$RUN" --mac "$TREE" --out "$OUT" "$@" &
    SANDBOX_PID=$!
    STARTED_PIDS+=("$SANDBOX_PID")
}

# status_of PID: waits up to 30 s for a started sandbox to end and sets STATUS to its status, or
# to "running" (and kills it) when it does not end. Not for $(...): the sandbox is this shell's child.
status_of() {
    local i
    for ((i = 0; i < 300; i++)); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            STATUS=$?
            return
        fi
        sleep 0.1
    done
    kill -KILL "$1"
    STATUS=running
}

# limit SECONDS: a time limit that only catches a hang, scaled as every test's is, so that a
# loaded machine does not cut a slow start short.
limit() { echo $(($1 * ${CLEARNOOK_TEST_TIME_FACTOR:-3})); }

# ends NAME EXPECTED COMMAND…: COMMAND ends within 60 s with status EXPECTED (124: it hung); what it
# wrote to stderr is in $WORK/err.
ends() {
    local name=$1 expected=$2 status
    shift 2
    timeout "$(limit 60)" "$@" >/dev/null 2>"$WORK/err" </dev/null
    status=$?
    expect "$name" "$expected" "$status"
}

# wait_until COMMAND...: retries for up to 10 s, scaled as limit is. COMMAND is run anew at each
# look: a condition that must be asked again goes in a function, not in an argument "$(…)".
wait_until() {
    local end=$((SECONDS + $(limit 10)))
    while ((SECONDS <= end)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

fail() {
    echo "FAIL: $*" >&2
    FAILURES=$((FAILURES + 1))
}

# expect NAME EXPECTED ACTUAL
expect() {
    if [[ $2 == "$3" ]]; then
        echo "ok: $1"
    else
        fail "$1: expected [$2], got [$3]"
    fi
}

# expect_match NAME PATTERN ACTUAL (bash glob pattern)
expect_match() {
    # shellcheck disable=SC2053
    if [[ $3 == $2 ]]; then
        echo "ok: $1"
    else
        fail "$1: [$3] does not match [$2]"
    fi
}

finish() {
    if ((FAILURES > 0)); then
        echo "$FAILURES check(s) failed" >&2
        exit 1
    fi
    exit 0
}

require_root() {
    if [[ $(id -u) != 0 ]]; then
        echo "skipped: needs host root"
        exit 77
    fi
}
