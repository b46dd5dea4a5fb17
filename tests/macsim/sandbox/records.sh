#!/usr/bin/env bash
# The records of an ordinary host user's running sandboxes (what --join finds) lie in a folder only
# that user reaches: a folder another user made first, one below a folder another user may change,
# and one others may write into are refused, saying so, so that nobody else deletes a record or
# leads --join elsewhere; the user's own private folder works (macsim/README.md, "The sandbox's
# promise").
source "$(dirname "$0")/fixture.sh"
require_root
user_sandbox || exit 77
other=$((USER_ID - 1))
# A folder of the host's kind of /tmp, where anyone may make folders.
mkdir -m 1777 "$WORK/shared"
setpriv --reuid="$other" --regid="$other" --clear-groups mkdir -m 777 "$WORK/shared/macsim"
mkdir -m 777 "$WORK/theirs"
chown "$other:$other" "$WORK/theirs"
mkdir -m 700 "$WORK/user/own" "$WORK/user/loose"
chmod 777 "$WORK/user/loose"
chown "$USER_ID:$USER_ID" "$WORK/user/own" "$WORK/user/loose"

# as_user RUNTIME: sets AS_USER to the launcher as the ordinary user, up to its command, with
# XDG_RUNTIME_DIR=RUNTIME and no MACSIM_RUN_DIR: its records go to RUNTIME/macsim.
as_user() {
    AS_USER=(setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups
        env -i PATH=/usr/bin:/bin MACSIM_BUILD="$MACSIM_BUILD" XDG_RUNTIME_DIR="$1"
        "$RUN" --mac "$UTREE" --out "$UOUT")
}

# Triples: name, XDG_RUNTIME_DIR, where the reason lies ("" when the folder is taken).
cases=(
    "a records folder another user made first" "$WORK/shared" "$WORK/shared/macsim"
    "a records folder below one another user may change" "$WORK/theirs" "$WORK/theirs"
    "a records folder others may write into" "$WORK/user/loose" "$WORK/user/loose/macsim"
    "the user's own private folder" "$WORK/user/own" ""
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    name=${cases[i]} runtime=${cases[i + 1]} reason=${cases[i + 2]}
    [[ $runtime != "$WORK/user/loose" ]] || setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups mkdir -m 777 "$runtime/macsim"
    tag=$((100000 + i))
    as_user "$runtime"
    "${AS_USER[@]}" sleep "$tag" 2>"$WORK/started" &
    STARTED_PIDS+=($!)
    wait_until pgrep -f "^sleep $tag\$" || fail "$name: the sandbox did not start"
    if [[ -n $reason ]]; then
        wait_until grep -q "refusing the records folder" "$WORK/started"
        expect_match "$name: the start says why it keeps no record" "*refusing the records folder*$reason*" "$(cat "$WORK/started")"
        expect "$name: no record lies there" "" "$(find "$runtime" -name '*.pid' 2>/dev/null)"
        timeout "$(limit 30)" "${AS_USER[@]}" --join true 2>"$WORK/err"
        expect "$name: --join refuses" 2 "$?"
        expect_match "$name: --join says why" "*refusing the records folder*" "$(cat "$WORK/err")"
    else
        wait_until "${AS_USER[@]}" --join true
        expect "$name: --join reaches the sandbox" joined "$(timeout "$(limit 30)" "${AS_USER[@]}" --join echo joined)"
        expect "$name: the folder stays private" "700 $USER_ID" "$(stat -c '%a %u' "$runtime/macsim")"
    fi
    kill -KILL "${STARTED_PIDS[-1]}"
    wait "${STARTED_PIDS[-1]}" 2>/dev/null
done
finish
