// The tree's changes on a file system of a fixed size: where host root starts the sandbox and the
// host offers loop devices and ext4, everything the sandbox writes into its tree goes to an ext4
// image beside it (<tree>.macsim-changes), the upper layer of an overlay whose lower layer is the
// tree as make-sample wrote it. The image's size and its number of inodes bound what the sandbox
// holds there by construction: files deleted but held open, O_TMPFILE files and growth over
// several starts count against it like any other. It is mounted only in the sandbox's own mount
// namespace, never on the host, so nothing of it outlives the sandbox.
#pragma once

#include "common.h"
#include "group.h"

#include <string>

namespace macsim {

class ChangesImage
{
public:
    // Opens the image (made at the first start, with room for growth bytes and inodeGrowth
    // inodes, or less where the host's file system has less room) and mounts it, detached; growth
    // becomes what it holds where that is less. Waits a while for the mount of an ended sandbox to
    // go, and refuses while it lives: an image is never mounted twice. False, having said why where
    // it matters, where the caller is not host root, MACSIM_NO_IMAGE=1 is set (for the tests), or
    // the host offers no loop device, no ext4 or no mkfs.ext4: the watch alone then bounds the tree.
    bool open(const std::string &tree, uint64_t &growth, uint64_t inodeGrowth);
    bool valid() const { return mount_.valid(); }
    // The detached mount of the image's root: holds "upper" and "work" for the overlay.
    int mount() const { return mount_.get(); }
    // What the sandbox's changes hold now: the image's blocks and inodes in use beyond those of
    // the empty image.
    DiskUse use() const;

    // Where the host's file system has less room than the image may still take: what this start
    // may add (0: no such bound).
    uint64_t hostRoom() const { return hostRoom_; }

    static std::string path(const std::string &tree) { return tree + ".macsim-changes"; }

private:
    Fd lock_; // the tree, locked: one launcher of it at a time
    Fd mount_;
    DiskUse empty_;
    uint64_t hostRoom_ = 0;
};

} // namespace macsim
