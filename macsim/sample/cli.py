"""Command line of make-sample."""

import argparse
import sys

from . import names
from .build import generator_hash, load
from .errors import Refusal
from .skeleton import build_skeleton
from .tree import Tree
from .variants import VARIANTS
from . import writer


def make_tree(variant, build):
    tree = Tree()
    build_skeleton(tree, build)
    VARIANTS[variant](tree, build)
    tree.file(names.AUTOSTART, "".join(bundle + "\n" for bundle in tree.autostart))
    return tree


def main(argv):
    parser = argparse.ArgumentParser(
        prog="make-sample",
        description="Writes a sample Mac: a Mac-shaped tree for the simulated Mac (macsim/README.md).",
        epilog="variants: " + "; ".join(f"{n}: {f.summary}" for n, f in sorted(VARIANTS.items())))
    parser.add_argument("folder", nargs="?", metavar="DIR",
                        help="where to write the tree: a new or empty folder, or an existing sample Mac")
    parser.add_argument("--variant", default="default", choices=sorted(VARIANTS))
    parser.add_argument("--build", metavar="BUILDDIR",
                        help="the build folder holding macsim/tools.manifest and macsim/bin (default: <checkout>/build)")
    parser.add_argument("--print-hash", action="store_true",
                        help="print the generator hash (sources and binaries) and exit")
    args = parser.parse_args(argv)
    if args.print_hash == bool(args.folder):
        parser.error("give either DIR or --print-hash")

    try:
        build = load(args.build)
        digest = generator_hash(build)
        if args.print_hash:
            print(digest)
            return 0
        tree = make_tree(args.variant, build)
        folder = writer.prepare(args.folder)
        writer.write(tree, folder, args.variant, digest)
    except Refusal as refusal:
        print(f"make-sample: {refusal}", file=sys.stderr)
        return refusal.status
    except OSError as error:
        # E.g. a tree written by root, replaced by an ordinary user.
        print(f"make-sample: {error}", file=sys.stderr)
        return 1
    return 0
