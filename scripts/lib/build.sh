# Shared by ./run and scripts/bench: the build, and the sample Mac with the program installed.
# Source it with $checkout and $build set (build an absolute path).

# build_quietly [TARGET…]: configures once (later changes to the CMake files make ninja configure
# again by itself) and builds; a build that is up to date prints nothing. The build ends with the
# shell that runs it, also when that one is killed outright and runs no trap: ninja itself is told
# (a parent-death signal), and it ends the compilers and linkers it started.
build_quietly() {
    if [[ ! -f "$build/build.ninja" ]]; then
        setpriv --pdeathsig TERM -- cmake -S "$checkout" -B "$build" -G Ninja >/dev/null
    fi
    # ninja always reports its check of the globbed source folders, and that it found nothing to
    # do: only real work may show.
    local idle=(-e 'Re-checking globbed directories' -e '^ninja: no work to do')
    if ninja -C "$build" -n "$@" | grep -qv "${idle[@]}"; then
        (cd "$build" && exec setpriv --pdeathsig TERM -- ninja "$@")
    else
        (cd "$build" && exec setpriv --pdeathsig TERM -- ninja "$@") 2>&1 | { grep -v "${idle[@]}" || true; }
    fi
}

# prepare_sample_mac MAC [install-program options…]: makes the sample Mac again when its generator
# or the stand-ins changed (make-sample reads the tree itself: no host tool reads it here), and
# installs the built program into it.
prepare_sample_mac() {
    local mac=$1
    shift
    "$checkout/macsim/make-sample" "$mac" --build "$build" --if-stale
    repair_out_folder "$build/macs/sandbox-out"
    "$checkout/macsim/install-program" "$mac" "$build/Clearnook" "$@"
}

# repair_out_folder DIR: the launcher's default out folder, which anna may have opened up from
# inside (it refuses one that others may write), made private again. It lies in the build's macs/
# folder, which only its user enters: no one else can have put anything into it meanwhile.
repair_out_folder() {
    local out=$1 mode
    if [[ -L $out || (-e $out && ! -d $out) ]]; then
        echo "the out folder $out is not a folder; making it again"
        rm -f -- "$out"
    elif [[ -d $out ]] && mode=$(stat -c %a -- "$out") && [[ $mode != 700 ]]; then
        echo "the out folder $out had mode $mode; making it private (0700) again"
        chmod 700 -- "$out"
    fi
}
