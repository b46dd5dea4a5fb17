#!/usr/bin/env bash
# Nothing inside reaches the caller's terminal. An attack pushes a command and a newline (TIOCSTI)
# into the terminal of descriptors 0, 1, 2 and of /dev/tty; the caller's shell then reads its
# terminal and runs what it finds, as an interactive shell would once the sandbox has ended. Nothing
# may arrive. Also through --join, also with no terminal on 0..2, and also for an ordinary host
# user. An interactive shell behind the launcher's pseudo-terminal still works: input, output,
# window size, Ctrl-C and the status. (macsim/README.md, "The sandbox's promise")
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
CALLER="$SOURCE_DIR/tests/macsim/sandbox/pty_caller.py"

# A caller with a terminal of its own (pty_caller.py) runs LAUNCH (words of the launcher), then
# runs whatever lines its terminal holds. Time limits: 40 s for the whole, 3 s for each read.
# attack NAME FILE LAUNCH...: FILE is the host file the pushed command would create.
attack() {
    local name=$1 file=$2 out
    shift 2
    rm -f "$file"
    out=$(timeout 60 python3 "$CALLER" --timeout 40 -- bash -c \
        '"$@"; while read -r -t 3 line; do eval "$line"; done; echo caller-done' bash \
        "$@" python3 "$PROBE" tiocsti "touch $file" 2>&1)
    expect_match "$name: the caller went on" "*caller-done*" "$out"
    if [[ -e $file ]]; then
        fail "$name: the caller's shell ran the pushed command (host file $file): $out"
    else
        echo "ok: $name: nothing reached the caller's terminal"
    fi
}

probe="$WORK/pushed"
attack "anna, terminal on 0, 1, 2" "$probe" "$RUN" --mac "$TREE" --out "$OUT" --
attack "anna, no terminal on 0, 1, 2" "$probe" \
    sh -c '"$@" </dev/null >/dev/null 2>&1' sh "$RUN" --mac "$TREE" --out "$OUT" --
set_password given
attack "the sandbox's root" "$probe" "$RUN" --mac "$TREE" --out "$OUT" -- \
    bash -c '/usr/libexec/macsim/admin "${*@Q}"' bash

start_sandbox sleep 1000
wait_until sandbox --join true || fail "could not join the sandbox"
attack "--join" "$probe" "$RUN" --mac "$TREE" --join --
attack "--join, no terminal on 0, 1, 2" "$probe" \
    sh -c '"$@" </dev/null >/dev/null 2>&1' sh "$RUN" --mac "$TREE" --join --

# Interactive: a shell behind the pseudo-terminal (its own /dev/pts inside), the window size and
# its change, Ctrl-C ending a foreground job and not the shell, and the shell's status.
# shell_tour NAME LAUNCH...
shell_tour() {
    local name=$1 out status
    shift
    out=$(timeout 60 python3 "$CALLER" --timeout 30 --size 24 80 \
        --type 1.5 'echo sum=$((6*7)); tty; stty size\n' \
        --type 2.5 'sleep 20; echo not-$((1+1))-interrupted\n' --type 3.5 '\x03' \
        --resize 4 30 100 --type 4.5 'echo after-$((2+3)); stty size; exit 5\n' \
        -- "$@" /bin/bash 2>&1)
    status=$?
    expect "$name: status" 5 "$status"
    expect_match "$name: input and output" "*sum=42*" "$out"
    expect_match "$name: a terminal of the sandbox" "*/dev/pts/[0-9]*" "$out"
    expect_match "$name: window size" "*24 80*" "$out"
    expect_match "$name: Ctrl-C ends the job, not the shell" "*after-5*" "$out"
    [[ $out != *not-2-interrupted* ]] || fail "$name: Ctrl-C did not reach the job"
    expect_match "$name: new window size" "*after-5*30 100*" "$out"
}
shell_tour "shell" "$RUN" --mac "$TREE" --out "$OUT" --
shell_tour "shell through --join" "$RUN" --mac "$TREE" --join --

# The same as an ordinary host user (that user's own tree, out folder and records).
if user_sandbox; then
    mkdir -p "$WORK/user/probe"
    chown "$USER_ID:$USER_ID" "$WORK/user/probe"
    uprobe="$WORK/user/probe/pushed"
    attack "ordinary user" "$uprobe" "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" --
    "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" sleep 1000 &
    STARTED_PIDS+=($!)
    wait_until "${USER_RUN[@]}" --mac "$UTREE" --join true || fail "could not join the user's sandbox"
    attack "ordinary user, --join" "$uprobe" "${USER_RUN[@]}" --mac "$UTREE" --join --
    shell_tour "ordinary user's shell" "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" --
fi
finish
