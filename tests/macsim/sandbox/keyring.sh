#!/usr/bin/env bash
# The caller's session keyring stays outside. The caller has one (as login shells do) holding a key;
# inside, anna and the sandbox's root read the session keyring, look for that key and add one of
# their own. Inside sees a fresh keyring without the caller's key, and the caller's keyring gets
# nothing. Also through --join and for an ordinary host user. (macsim/README.md, "The sandbox's
# promise")
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
set_password given

# check NAME OUTPUT: OUTPUT of probe.py keyring-session around an attack (probe.py keyring-attack).
check() {
    local name=$1 out=$2
    expect_match "$name: the attack ran" "*session keyring:*" "$out"
    expect_match "$name: the caller's key is not found inside" "*secret: Required key not available*" "$out"
    [[ $out != *host-only* ]] || fail "$name: the caller's key was read inside"
    expect_match "$name: the caller's keyring holds only its own key" "*host keys: macsim-host-secret" "$out"
}
# in_session LAUNCH...: the launcher, in a session keyring of the caller, runs the attack.
in_session() {
    timeout 60 python3 "$HOST_PROBE" keyring-session -- "$@" 2>&1
}

check "anna" "$(in_session "$RUN" --mac "$TREE" --out "$OUT" -- python3 "$PROBE" keyring-attack)"
check "the sandbox's root" "$(in_session "$RUN" --mac "$TREE" --out "$OUT" -- \
    /usr/libexec/macsim/admin "python3 $PROBE keyring-attack")"
# A sandbox started in the caller's session keyring, then joined from it (RUN... are the
# launcher's words up to its options).
in_session bash -c 'run=("$@")
    "${run[@]}" sleep 1000 & pid=$!
    for i in {1..100}; do "${run[@]}" --join true 2>/dev/null && break; sleep 0.1; done
    "${run[@]}" --join python3 '"$PROBE"' keyring-attack
    "${run[@]}" --join /usr/libexec/macsim/admin "python3 '"$PROBE"' keyring-attack"
    kill $pid; wait $pid' bash "$RUN" --mac "$TREE" --out "$OUT" >"$WORK/join.out"
check "--join" "$(cat "$WORK/join.out")"
expect "--join: both attacks ran" 2 "$(grep -c '^session keyring:' "$WORK/join.out")"

# An ordinary host user.
if user_sandbox; then
    check "ordinary user" "$(in_session "${USER_RUN[@]}" --mac "$UTREE" --out "$UOUT" -- \
        python3 "$PROBE" keyring-attack)"
fi
finish
