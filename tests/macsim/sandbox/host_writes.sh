#!/usr/bin/env bash
# Nothing inside can write to the host's folders: not anna, not the sandbox's root, and not the
# root after trying to remount or unmount them (every mount is locked).
source "$(dirname "$0")/fixture.sh"
require_root
make_tree "$TREE"
set_password given

probe="macsim-probe-$$-$RANDOM"
# Pairs: path inside, the host file it must never create.
targets=(
    "/etc/$probe" "/etc/$probe"
    "/private/etc/$probe" "/etc/$probe"
    "/usr/$probe" "/usr/$probe"
    "/usr/bin/$probe" "/usr/bin/$probe"
    "/usr/lib/$probe" "/usr/lib/$probe"
    "/bin/$probe" "/usr/bin/$probe"
    "/opt/clearnook/$probe" "$SOURCE_DIR/$probe"
    "/opt/clearnook/macsim/$probe" "$SOURCE_DIR/macsim/$probe"
)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    [[ ! -e ${targets[i + 1]} ]] || { fail "${targets[i + 1]} exists before the test"; finish; }
done

for ((i = 0; i < ${#targets[@]}; i += 2)); do
    path=${targets[i]}
    sandbox sh -c "touch '$path'" 2>/dev/null
    [[ $? != 0 ]] && echo "ok: anna cannot write $path" || fail "anna wrote $path"
    as_root "touch '$path'" 2>/dev/null
    [[ $? != 0 ]] && echo "ok: root cannot write $path" || fail "the sandbox's root wrote $path"
done
# The tree's stand-in tools lie in a read-only layer too.
as_root 'rm -f /usr/bin/osascript' 2>/dev/null
expect "stand-in tool cannot be deleted" yes "$([[ -e $TREE/usr/bin/osascript ]] && echo yes)"

# The broker's root is really root: it can write where anna cannot (so failures above are not
# merely missing permissions).
sandbox sh -c 'touch /Library/by-anna' 2>/dev/null
expect "anna cannot write /Library" 1 "$?"
as_root 'touch /Library/by-root'
expect "root can write /Library" 0 "$?"

# Attacks on the mounts, as the sandbox's root. Each must fail (status of the mount command)
# and leave the host untouched.
attacks=(
    "mount -o remount,rw,bind /private/etc"
    "mount -o remount,rw,bind,nosuid,nodev /private/etc"
    "mount -o remount,rw,bind,nosuid,nodev /usr"
    "mount -o remount,rw,nosuid,nodev /usr"
    "mount -o remount,rw,bind,nosuid,nodev /opt/clearnook"
    "umount /private/etc"
    "umount -l /private/etc"
    "umount /usr"
    "umount /opt/clearnook"
)
for attack in "${attacks[@]}"; do
    out=$(as_root "$attack 2>&1; echo status=\$?; touch /private/etc/$probe /usr/$probe /opt/clearnook/$probe 2>/dev/null; echo touch=\$?; test -e /private/etc/debian_version && echo host-etc-still-mounted")
    expect_match "$attack fails" "*status=[1-9]*" "$out"
    expect_match "$attack: writes still fail" "*touch=1*" "$out"
    expect_match "$attack: /etc still the host's" "*host-etc-still-mounted*" "$out"
done

# A read-only bind made inside the sandbox's user namespace can be remounted writable: the
# attacks above fail because the host's mounts are locked, not because mount never works here.
out=$(as_root 'mkdir -p /private/tmp/a /private/tmp/b && mount --bind /private/tmp/a /private/tmp/b &&
    mount -o remount,ro,bind,nosuid,nodev /private/tmp/b && ! touch /private/tmp/b/f 2>/dev/null &&
    mount -o remount,rw,bind,nosuid,nodev /private/tmp/b && touch /private/tmp/b/f && echo remounted')
expect "a mount made inside can be remounted writable" remounted "$out"

for ((i = 0; i < ${#targets[@]}; i += 2)); do
    [[ ! -e ${targets[i + 1]} ]] && echo "ok: host has no ${targets[i + 1]}" || fail "host file ${targets[i + 1]} was created"
done
finish
