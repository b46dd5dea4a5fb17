#!/usr/bin/env bash
# No other host user reaches an out folder, whether the launcher makes it (as the end-to-end roads
# have it made, <build>/e2e/<name>/out in a folder others may enter) or the caller made it
# beforehand with looser modes: the sandbox's root leaves a setuid copy of Python there, which
# another host user can neither reach nor, once the caller opens the folder up after the run, run
# with its owner's ids; anna still writes there. An out folder another user owns, or could swap,
# is refused (macsim/README.md, "The sandbox's promise").
source "$(dirname "$0")/fixture.sh"
require_root
python=$(readlink -f /usr/bin/python3)
make_sample "$TREE"
set_password given
# Through a shell: setpriv itself keeps root's capabilities until it has started its command.
as_other() { timeout 30 setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups sh -c "$1" 2>/dev/null || echo denied; }
mkdir -p "$WORK/e2e/road" "$WORK/made/out"
chmod 755 "$WORK/e2e" "$WORK/e2e/road" "$WORK/made" "$WORK/made/out"
# The caller's own folder, handed to the sample user as tests/sim-run does, left readable by all.
chown "$((BASE + 501)):$((BASE + 20))" "$WORK/made/out"

# Pairs: how the out folder came to be, its path.
cases=("made by the launcher" "$WORK/e2e/road/out" "made beforehand, mode 0755" "$WORK/made/out")
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    name=${cases[i]} out=${cases[i + 1]}
    "$RUN" --mac "$TREE" --out "$out" sh -c 'echo written >/opt/out/by-anna'
    expect "$name: anna writes into the out folder" written "$(cat "$out/by-anna")"
    expect "$name: the out folder is private" 700 "$(stat -c %a "$out")"
    made=$("$RUN" --mac "$TREE" --out "$out" /usr/libexec/macsim/admin \
        "cp $python /opt/out/py && chmod 4755 /opt/out/py && mkdir -m 2777 /opt/out/shared && find /opt/out -perm -4000 -o -perm -2000")
    expect "$name: the sandbox's root made a setuid copy and a setgid folder" "/opt/out/py
/opt/out/shared" "$(sort <<<"$made")"
    expect "$name: another host user cannot run the copy" denied "$(as_other "'$out/py' -c 'import os; print(os.geteuid())'")"
    expect "$name: nor list the out folder" denied "$(as_other "ls '$out'")"
    expect "$name: no setuid or setgid bit is left" "755 777" "$(stat -c %a "$out/py" "$out/shared" | tr '\n' ' ' | sed 's/ $//')"
    # Opened up after the run (to hand the results on): the copy runs with the caller's own ids.
    chmod 755 "$out"
    expect "$name: opened up, it runs as whoever runs it" "$USER_ID" \
        "$(as_other "'$out/py' -c 'import os; print(os.geteuid())'")"
done

# A setuid file that a killed run left behind is cleared when the next one starts.
out="$WORK/e2e/road/out"
cp "$python" "$out/left" && chmod 4755 "$out/left"
"$RUN" --mac "$TREE" --out "$out" true
expect "a setuid file left by a killed run is cleared at the next start" 755 "$(stat -c %a "$out/left")"

# Out folders another user owns, or that another user could swap for a folder of theirs.
mkdir -p "$WORK/theirs/out" "$WORK/open/out" "$WORK/loose/out" "$WORK/sticky"
chown "$USER_ID:$USER_ID" "$WORK/theirs/out"
chmod 777 "$WORK/open"
chmod 777 "$WORK/loose/out"
chmod 1777 "$WORK/sticky"
ln -s "$WORK/sticky" "$WORK/link"
# Triples: name, out folder, expected status.
cases=(
    "owned by another user: refused" "$WORK/theirs/out" 2
    "in a folder anyone may write: refused" "$WORK/open/out" 2
    "writable by anyone: refused" "$WORK/loose/out" 2
    "new, in a sticky folder: taken" "$WORK/sticky/out" 0
    "reached through a link of the caller's: taken" "$WORK/link/out2" 0
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    timeout "$(limit 30)" "$RUN" --mac "$TREE" --out "${cases[i + 1]}" true 2>"$WORK/err"
    status=$?
    expect "${cases[i]}" "${cases[i + 2]}" "$status"
    if [[ ${cases[i + 2]} != 0 ]]; then
        expect_match "${cases[i]}: says why" "*refusing the out folder*" "$(cat "$WORK/err")"
    fi
done
expect "the refused folders stay as they were" "$USER_ID 777" "$(stat -c %u "$WORK/theirs/out") $(stat -c %a "$WORK/loose/out")"
finish
