"""Command line of make-sample."""

import argparse
import os
import subprocess
import sys

from . import names
from .build import generator_hash, load, tool_tree_path
from .errors import Refusal
from . import beneath, changes, shape, writer


def variants():
    """The variants by name. Loading them loads the whole generator: a check of a current tree (as
    ./run makes at every start) needs only the marker and the hash."""
    from .variants import VARIANTS
    return VARIANTS


def make_tree(variant, build, without_tools=()):
    from .skeleton import build_skeleton
    from .tree import Tree
    tree = Tree()
    build_skeleton(tree, build)
    variants()[variant](tree, build)
    tree.file(names.AUTOSTART, "".join(bundle + "\n" for bundle in tree.autostart))
    for path in without_tools:
        tree.remove(tool_tree_path(path))
        tree.whiteout(tool_tree_path(path))
    return tree


# Beside the tree, the launcher keeps what the tree held when it was made (its bound counts growth
# over every start from there), and notes there that the tree grew past its bound or that the
# sandbox damaged it. A sandbox started by host root keeps its changes to the tree beside it too,
# in a file system image of a fixed size: they belong to the tree they were made on.
START_SUFFIX = ".macsim-start"
CHANGES_SUFFIXES = (".macsim-changes", ".macsim-changes.new")


def _start_note(folder):
    parent, name = beneath.private_parent(folder)
    try:
        return beneath.read_text(parent, name + START_SUFFIX) or ""
    finally:
        os.close(parent)


def _has_changes(folder):
    parent, name = beneath.private_parent(folder)
    try:
        os.stat(name + CHANGES_SUFFIXES[0], dir_fd=parent, follow_symlinks=False)
        return True
    except FileNotFoundError:
        return False
    finally:
        os.close(parent)


def _forget_start(folder):
    """A tree written anew starts its count again, without the changes made to the one before."""
    parent, name = beneath.private_parent(folder)
    try:
        for suffix in (START_SUFFIX,) + CHANGES_SUFFIXES:
            try:
                os.unlink(name + suffix, dir_fd=parent)
            except FileNotFoundError:
                pass
    finally:
        os.close(parent)


def _refuse_in_use(folder):
    """A tree is never written anew under a sandbox that holds it (its launcher runs, or its
    changes are still mounted): the image would be removed beneath the mount."""
    try:
        parent, name = beneath.private_parent(folder)
    except Refusal:
        return  # prepare() says what is wrong with the folder
    try:
        use = changes.wait_unmounted(parent, name, folder)
    finally:
        os.close(parent)
    if use == "running":
        raise Refusal(f"a sandbox of {os.path.abspath(folder)} is running: end it first")
    if use == "mounted":
        raise Refusal(f"the changes of {os.path.abspath(folder)} are still mounted by a sandbox that has ended: "
                      f"try again once it has let go")


# Asked inside the sandbox of a tree whose changes lie in an image: the shape of what it shows.
_SHAPE_INSIDE = ("import os, sys; sys.path.insert(0, '/opt/clearnook/macsim'); from sample import shape; "
                 "print(shape.fault(os.open('/', os.O_RDONLY | os.O_DIRECTORY)) or '')")


def _changes_fault(folder):
    """What is wrong with the tree's changes in their image, or with the shape the tree shows with
    them: the host sees only the tree as it was made. None when nothing, or when a sandbox of it
    runs (a tree in use is left as it is; a sandbox is known by its locks)."""
    parent, name = beneath.private_parent(folder)
    try:
        os.stat(name + CHANGES_SUFFIXES[0], dir_fd=parent, follow_symlinks=False)
        if changes.wait_unmounted(parent, name, folder) is not None:
            return None
        damage = changes.fault(parent, name, folder)
        if damage is not None:
            return damage
    except FileNotFoundError:
        return None
    finally:
        os.close(parent)
    run = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(__file__))), "run")
    done = subprocess.run([run, "--mac", folder, "--root", "--", "/usr/bin/python3", "-I", "-c", _SHAPE_INSIDE],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    if done.returncode == 0:
        return done.stdout.strip() or None
    parent, name = beneath.private_parent(folder)
    try:
        if changes.in_use(parent, name, folder) is not None:
            return None  # another start came first: its tree is in use
    finally:
        os.close(parent)
    # The launcher refused the tree, and noted why beside it.
    if "exhausted" in _start_note(folder).split():
        return "it grew past what it may hold"
    return "the sandbox changed what it needs of it"


def is_current(folder, variant, digest, without_tools):
    """(whether folder holds a complete sample Mac of this variant, what is wrong with its shape)."""
    root = writer.open_tree(folder, create=False)
    if root is None:
        return False, None
    try:
        fields = writer.marker_fields(root)
        damage = shape.fault(root) if fields is not None else None
    finally:
        os.close(root)
    if fields is None:
        return False, None
    note = _start_note(folder).split()
    if damage is None and "exhausted" in note:
        damage = "it grew past what it may hold"
    elif damage is None and "damaged" in note:
        damage = "the sandbox changed what it needs of it"
    elif damage is None and fields is not None and f"generator {digest}" in fields:
        damage = _changes_fault(folder)
    left_out = {line for line in fields if line.startswith("without-tool ")}
    return ({names.MARKER_FIRST_LINE, f"variant {variant}", f"generator {digest}", "complete"} <= fields
            and left_out == {f"without-tool {path}" for path in without_tools} and damage is None), damage


def check_without_tools(paths, build):
    """Each path must name a stand-in the tree would hold."""
    installed = {tool_tree_path(macos_path) for _, macos_path in build.tools}
    if build.admin:
        installed.add(names.ADMIN_CLIENT)
    for path in paths:
        if tool_tree_path(path) not in installed:
            raise Refusal(f"--without-tool {path}: no stand-in of this build lies there "
                          f"(the build's tools: {', '.join(sorted(installed))})")


def main(argv):
    parser = argparse.ArgumentParser(
        prog="make-sample",
        description="Writes a sample Mac: a Mac-shaped tree for the simulated Mac (macsim/README.md).",
        epilog="variants: " + "; ".join(f"{n}: {f.summary}" for n, f in sorted(variants().items()))
        if {"-h", "--help"} & set(argv) else None)
    parser.add_argument("folder", nargs="?", metavar="DIR",
                        help="where to write the tree: a new or empty folder, or an existing sample Mac")
    parser.add_argument("--variant", default="default", metavar="NAME", help="one of the variants below")
    parser.add_argument("--build", metavar="BUILDDIR",
                        help="the build folder holding macsim/tools.manifest and macsim/bin (default: <checkout>/build)")
    parser.add_argument("--without-tool", action="append", default=[], metavar="PATH",
                        help="leave out the stand-in at this macOS path (the tree then hides the host's "
                             "file there too): a Mac without that tool; may be repeated")
    parser.add_argument("--print-hash", action="store_true",
                        help="print the generator hash (sources and binaries) and exit")
    parser.add_argument("--if-stale", action="store_true",
                        help="write DIR only when it is not a complete sample Mac of this variant, sources and "
                             "binaries; say so when writing")
    args = parser.parse_args(argv)
    if args.print_hash == bool(args.folder):
        parser.error("give either DIR or --print-hash")

    try:
        build = load(args.build)
        digest = generator_hash(build)
        if args.print_hash:
            print(digest)
            return 0
        check_without_tools(args.without_tool, build)
        damage = None
        if args.if_stale:
            current, damage = is_current(args.folder, args.variant, digest, args.without_tool)
            if current:
                return 0
        if args.variant not in variants():
            parser.error(f"argument --variant: invalid choice: {args.variant!r} "
                         f"(choose from {', '.join(sorted(variants()))})")
        if args.if_stale and damage:
            lost = "; the changes made in it go" if _has_changes(args.folder) else ""
            print(f"making the sample Mac in {os.path.abspath(args.folder)} again: it is damaged ({damage}){lost}",
                  flush=True)
        elif args.if_stale:
            print(f"making the sample Mac in {os.path.abspath(args.folder)}", flush=True)
        # Making one takes a minute or more: where it printed its first line, it tells how it goes.
        def say(text):
            if args.if_stale:
                print(text, flush=True)
        say("  composing its files …")
        tree = make_tree(args.variant, build, args.without_tool)
        try:
            earlier = bool(os.listdir(args.folder))
        except OSError:
            earlier = False  # none, or prepare() says what is wrong with it
        if earlier:
            say("  clearing the earlier one …")
        _refuse_in_use(args.folder)
        _forget_start(args.folder)
        root = writer.prepare(args.folder)
        say(f"  writing {len(tree.entries)} entries …")
        try:
            writer.write(tree, root, args.variant, digest, args.without_tool, progress=say)
        finally:
            os.close(root)
    except Refusal as refusal:
        print(f"make-sample: {refusal}", file=sys.stderr)
        return refusal.status
    except OSError as error:
        # E.g. a tree written by root, replaced by an ordinary user.
        print(f"make-sample: {error}", file=sys.stderr)
        return 1
    return 0
