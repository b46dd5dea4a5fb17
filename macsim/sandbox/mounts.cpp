// The sandbox's mounts. They are all made here, by the cloned child while it is still in the host's
// user namespace; the user namespace is created only afterwards, which locks every one of them.
#include "launcher.h"

#include "group.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace macsim {

namespace {

constexpr uint64_t kHostReadOnly = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV;

std::string ownerOptions(bool hostRoot)
{
    // tmpfs roots owned by the sandbox's root rather than by an unmapped host id.
    if (!hostRoot)
        return {};
    std::string id = std::to_string(kHostIdBase);
    return ",uid=" + id + ",gid=" + id;
}

int openInRoot(int root, const std::string &path, uint64_t flags, uint64_t resolve = 0)
{
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS | resolve;
    return int(syscall(SYS_openat2, root, path.c_str(), &how, sizeof how));
}

// Paths inside the tree resolve as if the tree were '/', so that no link (absolute or with "..") can
// lead a mount or a new folder outside the tree; a mount point's folders are reached through no
// link at all: one the sandbox put in a mount point's place (private/tmp/.X11-unix leading to the
// home) would otherwise have the mount hide what it leads to. Files resolve links as on a Mac.
class Tree
{
public:
    Tree(int root, bool hostRoot, std::string damageNote)
        : root_(root),
          hostRoot_(hostRoot),
          damageNote_(std::move(damageNote))
    {}

    Fd dir(const std::string &path, bool create = true) const
    {
        Fd current(::dup(root_));
        std::string prefix;
        size_t pos = 0;
        while (pos < path.size()) {
            size_t slash = path.find('/', pos);
            std::string name = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
            pos = slash == std::string::npos ? path.size() : slash + 1;
            if (name.empty())
                continue;
            prefix += (prefix.empty() ? "" : "/") + name;
            Fd next(openInRoot(root_, prefix, O_PATH | O_DIRECTORY, RESOLVE_NO_SYMLINKS));
            if (!next.valid() && errno == ENOENT && create) {
                if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
                    damaged("cannot create /" + prefix + " in the tree");
                chownSandboxRoot(current.get(), name);
                next.reset(openInRoot(root_, prefix, O_PATH | O_DIRECTORY, RESOLVE_NO_SYMLINKS));
            }
            if (!next.valid())
                damaged("cannot open /" + prefix + " in the tree");
            current = std::move(next);
        }
        return current;
    }

    Fd file(const std::string &path) const
    {
        Fd fd(openInRoot(root_, path, O_PATH));
        if (!fd.valid())
            damaged("cannot open /" + path + " in the tree");
        return fd;
    }

    void chownSandboxRoot(int dirFd, const std::string &name) const
    {
        if (hostRoot_)
            ::fchownat(dirFd, name.c_str(), kHostIdBase, kHostIdBase, AT_SYMLINK_NOFOLLOW);
    }

private:
    [[noreturn]] void damaged(const std::string &what) const
    {
        int error = errno;
        if (!damageNote_.empty())
            markDamaged(damageNote_);
        errno = error;
        failErrno(what);
    }

    int root_;
    bool hostRoot_;
    std::string damageNote_; // the tree whose note says so, where only its changes show it
};

Fd cloneTree(int dirFd, const std::string &path, bool recursive)
{
    Fd fd(::open_tree(dirFd, path.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | (recursive ? AT_RECURSIVE : 0)));
    if (!fd.valid())
        failErrno("cannot bind " + path);
    return fd;
}

void setAttributes(int mountFd, uint64_t attributes, const std::string &what)
{
    mount_attr attr{};
    attr.attr_set = attributes;
    if (::mount_setattr(mountFd, "", AT_EMPTY_PATH | AT_RECURSIVE, &attr, sizeof attr) != 0)
        failErrno("cannot restrict the mount of " + what);
}

void attach(int mountFd, int targetFd, const std::string &what)
{
    if (::move_mount(mountFd, "", targetFd, "", MOVE_MOUNT_F_EMPTY_PATH | MOVE_MOUNT_T_EMPTY_PATH) != 0)
        failErrno("cannot mount " + what);
}

void mountAt(const char *source, int targetFd, const char *type, unsigned long flags, const std::string &data,
             const std::string &what)
{
    if (::mount(source, fdPath(targetFd).c_str(), type, flags, data.empty() ? nullptr : data.c_str()) != 0)
        failErrno("cannot mount " + what);
}

void makeDev(const Tree &tree, bool hostRoot)
{
    Fd mountPoint = tree.dir("dev");
    mountAt("tmpfs", mountPoint.get(), "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755,size=1m" + ownerOptions(hostRoot),
            "/dev");
    Fd dev = tree.dir("dev", false);

    struct Node {
        const char *name;
        unsigned major, minor;
    };
    static constexpr Node nodes[] = {{"null", 1, 3},   {"zero", 1, 5},    {"full", 1, 7},
                                     {"random", 1, 8}, {"urandom", 1, 9}, {"tty", 5, 0}};
    for (const Node &node : nodes) {
        if (::mknodat(dev.get(), node.name, S_IFCHR | 0666, makedev(node.major, node.minor)) == 0) {
            ::fchmodat(dev.get(), node.name, 0666, 0);
            tree.chownSandboxRoot(dev.get(), node.name);
            continue;
        }
        if (errno != EPERM)
            failErrno(std::string("cannot create /dev/") + node.name);
        // Not allowed to make device nodes (started by an ordinary user): bind the host's node.
        Fd placeholder(::openat(dev.get(), node.name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
        if (!placeholder.valid())
            failErrno(std::string("cannot create /dev/") + node.name);
        Fd host = cloneTree(AT_FDCWD, std::string("/dev/") + node.name, false);
        Fd target(::openat(dev.get(), node.name, O_PATH | O_CLOEXEC));
        attach(host.get(), target.get(), std::string("/dev/") + node.name);
    }

    static constexpr std::pair<const char *, const char *> links[] = {{"fd", "/proc/self/fd"},
                                                                      {"stdin", "/proc/self/fd/0"},
                                                                      {"stdout", "/proc/self/fd/1"},
                                                                      {"stderr", "/proc/self/fd/2"},
                                                                      {"ptmx", "pts/ptmx"}};
    for (auto [name, target] : links) {
        if (::symlinkat(target, dev.get(), name) != 0)
            failErrno(std::string("cannot create /dev/") + name);
        tree.chownSandboxRoot(dev.get(), name);
    }

    if (::mkdirat(dev.get(), "pts", 0755) != 0 || ::mkdirat(dev.get(), "shm", 0755) != 0)
        failErrno("cannot create /dev/pts and /dev/shm");
    Fd pts(::openat(dev.get(), "pts", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (::mount("devpts", fdPath(pts.get()).c_str(), "devpts", MS_NOSUID | MS_NOEXEC,
                "newinstance,ptmxmode=0666,mode=0620")
        != 0)
        warn(std::string("no pseudo-terminals inside (devpts: ") + std::strerror(errno) + ")");
    // A private /dev/shm: the host's is writable by every host user.
    Fd shm(::openat(dev.get(), "shm", O_PATH | O_DIRECTORY | O_CLOEXEC));
    mountAt("tmpfs", shm.get(), "tmpfs", MS_NOSUID | MS_NODEV,
            std::string("mode=1777,size=") + kShmSize + ownerOptions(hostRoot), "/dev/shm");
}

// passwd and group of the simulated Mac, on a tmpfs that is never attached anywhere itself.
void bindUserDatabase(const Tree &tree, bool hostRoot)
{
    static constexpr std::pair<const char *, const char *> files[] = {
        {"passwd", "root:*:0:0:System Administrator:/var/root:/bin/sh\n"
                   "anna:*:501:20:Anna:/Users/anna:/bin/sh\n"
                   "nobody:*:65534:65534:Unprivileged User:/var/empty:/usr/bin/false\n"},
        {"group", "wheel:*:0:root\n"
                  "staff:*:20:root,anna\n"
                  "admin:*:80:root,anna\n"
                  "nobody:*:65534:\n"}};

    Fd context(::fsopen("tmpfs", FSOPEN_CLOEXEC));
    if (!context.valid() || ::fsconfig(context.get(), FSCONFIG_SET_STRING, "mode", "0755", 0) != 0
        || ::fsconfig(context.get(), FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) != 0)
        failErrno("cannot create the user database");
    Fd staging(::fsmount(context.get(), FSMOUNT_CLOEXEC, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC));
    if (!staging.valid())
        failErrno("cannot create the user database");

    for (auto [name, text] : files) {
        Fd file(::openat(staging.get(), name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        if (!file.valid() || !writeAll(file.get(), text) || ::fchmod(file.get(), 0644) != 0)
            failErrno(std::string("cannot write ") + name);
        if (hostRoot)
            ::fchown(file.get(), kHostIdBase, kHostIdBase);
        file.reset();
        Fd copy = cloneTree(staging.get(), name, false);
        setAttributes(copy.get(), kHostReadOnly | MOUNT_ATTR_NOEXEC, name);
        attach(copy.get(), tree.file(std::string("etc/") + name).get(), std::string("/etc/") + name);
    }
}

// Each path of the protected list becomes a read-only bind of itself, so that removing it fails
// inside as a protected file does on a Mac. Neither the list nor a path is reached through a link.
void protectListedPaths(int root)
{
    Fd listFd(openBeneath(root, kProtectedList, O_RDONLY));
    if (!listFd.valid()) {
        if (errno == ENOENT)
            return;
        failErrno(std::string("cannot read /") + kProtectedList);
    }
    std::string list;
    if (!readRegularFile(listFd.get(), list, 1 << 16))
        failErrno(std::string("cannot read /") + kProtectedList + " (not a regular file?)");
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find('\n', pos);
        if (end == std::string::npos)
            end = list.size();
        std::string path = list.substr(pos, end - pos);
        pos = end + 1;
        if (path.empty() || path[0] == '#')
            continue;
        if (path[0] != '/' || path.size() < 2)
            fail("/" + std::string(kProtectedList) + ": not an absolute path inside the tree: " + path);
        Fd place(openBeneath(root, path.substr(1), O_PATH));
        if (!place.valid())
            failErrno("cannot protect " + path + " (missing, or reached through a link)");
        Fd copy(::open_tree(place.get(), "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH | AT_RECURSIVE));
        if (!copy.valid())
            failErrno("cannot bind " + path);
        setAttributes(copy.get(), MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV, path);
        attach(copy.get(), place.get(), path);
    }
}

} // namespace

int localDisplayNumber(const char *display)
{
    if (!display)
        return -1;
    std::string_view text(display);
    if (text.starts_with("unix:"))
        text.remove_prefix(4);
    if (!text.starts_with(":"))
        return -1; // a display over TCP: not reachable from the sandbox's own network
    text.remove_prefix(1);
    int number = 0;
    size_t digits = 0;
    while (digits < text.size() && digits < 6 && text[digits] >= '0' && text[digits] <= '9')
        number = number * 10 + (text[digits++] - '0');
    if (digits == 0 || (digits < text.size() && text[digits] != '.'))
        return -1;
    return number;
}

void buildRoot(const Options &options, bool hostRoot, int x11Display, int changesMount)
{
    ::umask(022);
    // Nothing mounted from here on may propagate back to the host.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        failErrno("cannot make the mounts private");

    // Host sources are copied before anything is mounted into the tree: the tree may lie inside
    // the checkout, and its mounts must not show up again under /opt/clearnook.
    Fd etc = cloneTree(AT_FDCWD, "/etc", true);
    setAttributes(etc.get(), kHostReadOnly, "/etc");
    Fd checkout = cloneTree(AT_FDCWD, options.checkout, true);
    setAttributes(checkout.get(), kHostReadOnly, options.checkout);
    Fd out;
    if (!options.out.empty()) {
        out = cloneTree(AT_FDCWD, options.out, true);
        setAttributes(out.get(), MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV, options.out);
    }
    // The display's socket alone, never a link (another host user could have left one there) and
    // never the host's abstract socket (the sandbox has a network namespace of its own).
    Fd x11;
    std::string x11Name = "X" + std::to_string(x11Display);
    if (x11Display >= 0) {
        std::string socket = "/tmp/.X11-unix/" + x11Name;
        struct stat st {};
        x11.reset(::open_tree(AT_FDCWD, socket.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_SYMLINK_NOFOLLOW));
        if (!x11.valid() || ::fstat(x11.get(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            warn("the display's socket " + socket + " is missing or not a socket: no display inside");
            x11.reset();
        } else {
            setAttributes(x11.get(), kHostReadOnly | MOUNT_ATTR_NOEXEC, socket);
        }
    }

    Fd lowerTree;
    if (changesMount >= 0) {
        // The tree as it was made is the lower layer of an overlay, out of the sandbox's reach;
        // whatever the sandbox changes goes to the image of a fixed size, its upper layer. The
        // image lies over the tree's folder in this namespace alone, the overlay over both.
        lowerTree.reset(::open(options.tree.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const Fd &lower = lowerTree;
        if (!lower.valid())
            failErrno("cannot open " + options.tree);
        attach(changesMount, lower.get(), "the tree's changes");
        Fd image(::open(options.tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Fd upper(::openat(image.get(), "upper", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Fd work(::openat(image.get(), "work", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!upper.valid() || !work.valid())
            failErrno("cannot open the layers of the tree's changes");
        // redirect_dir and metacopy: a folder or a file of the tree moved or renamed is not
        // copied; index and xino: hard links stay one file, and every file keeps its inode number.
        mountAt("overlay", image.get(), "overlay", MS_NOSUID | MS_NODEV,
                "lowerdir=" + fdPath(lower.get()) + ",upperdir=" + fdPath(upper.get())
                    + ",workdir=" + fdPath(work.get()) + ",redirect_dir=on,metacopy=on,index=on,xino=on",
                options.tree);
    } else {
        // The tree becomes a mount of its own, so that it can be the new root.
        Fd treeMount = cloneTree(AT_FDCWD, options.tree, true);
        setAttributes(treeMount.get(), MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV, options.tree);
        Fd place(::open(options.tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!place.valid())
            failErrno("cannot open " + options.tree);
        attach(treeMount.get(), place.get(), options.tree);
    }
    Fd root(::open(options.tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        failErrno("cannot open " + options.tree);
    // Only the sandbox's changes can have damaged what the launcher needs; make-sample cannot see
    // them, so the note beside the tree tells it to make the tree again.
    const std::string damageNote = changesMount >= 0 ? options.tree : std::string();
    if (std::string fault = treeFault(root.get()); !fault.empty()) {
        if (!damageNote.empty())
            markDamaged(damageNote);
        fail(options.tree + fault);
    }
    Tree tree(root.get(), hostRoot, damageNote);

    makeDev(tree, hostRoot);
    mountAt("proc", tree.dir("proc").get(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, {}, "/proc");

    // The tree's stand-in tools lie over the host's /usr; with two lower layers and no upper one
    // the overlay is read-only. Over the sandbox's changes, the tree's own usr is taken: the
    // character devices that hide a host tool there are whiteouts to the overlay below.
    {
        Fd usr = tree.dir("usr");
        Fd own(lowerTree.valid() ? openInRoot(lowerTree.get(), "usr", O_PATH | O_DIRECTORY, RESOLVE_NO_SYMLINKS)
                                 : ::dup(usr.get()));
        if (!own.valid())
            failErrno("cannot open the tree's /usr");
        mountAt("overlay", usr.get(), "overlay", MS_RDONLY | MS_NOSUID | MS_NODEV,
                "lowerdir=" + fdPath(own.get()) + ":/usr", "/usr");
    }
    attach(etc.get(), tree.dir("private/etc").get(), "/etc");
    bindUserDatabase(tree, hostRoot);
    attach(checkout.get(), tree.dir("opt/clearnook").get(), "/opt/clearnook");
    if (out.valid())
        attach(out.get(), tree.dir("opt/out").get(), "/opt/out");
    // A folder of this sandbox alone for the broker's socket: other sandboxes of the same tree
    // have their own.
    mountAt("tmpfs", tree.dir("private/var/run/macsim").get(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
            "mode=0755,size=64k" + ownerOptions(hostRoot), "/private/var/run/macsim");
    if (x11.valid()) {
        // A folder of this sandbox alone holds the socket, as on the host.
        Fd folder = tree.dir("private/tmp/.X11-unix");
        mountAt("tmpfs", folder.get(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                "mode=1777,size=16k" + ownerOptions(hostRoot), "/tmp/.X11-unix");
        Fd mounted = tree.dir("private/tmp/.X11-unix", false);
        Fd placeholder(::openat(mounted.get(), x11Name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
        if (!placeholder.valid())
            failErrno("cannot create /tmp/.X11-unix/" + x11Name);
        tree.chownSandboxRoot(mounted.get(), x11Name);
        Fd target(::openat(mounted.get(), x11Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        attach(x11.get(), target.get(), "/tmp/.X11-unix/" + x11Name);
    }

    protectListedPaths(root.get());

    if (::fchdir(root.get()) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0)
        failErrno("cannot enter the tree");
    // The host's root now lies on top of the tree's; detach it.
    if (::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0)
        failErrno("cannot leave the host's root");
}

} // namespace macsim
