#include "image.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace macsim {

namespace {

// Room beyond the growth and the inode tables for ext4's own metadata (its 4 MiB journal, bitmaps,
// descriptors) and the clusters ext4 keeps back from every writer (2 % of the blocks, at most
// 16 MiB): the image holds at least the growth, so that it is past the bound before it is full.
constexpr uint64_t kMetadataRoom = uint64_t(8) << 20;
constexpr uint64_t kKeptBack = uint64_t(16) << 20;
constexpr const char *kEmptyNote = "empty";
// How long a start waits for the mount of an ended sandbox to go (its last processes end, its
// data is written back).
constexpr auto kMountWait = std::chrono::seconds(60);
// The host's file system keeps this much free of any image: a twentieth of it, at most 1 GiB.
constexpr uint64_t kHostKeptMax = uint64_t(1) << 30;
// An image sized down to the host's free space holds at least this (or the growth, when smaller).
constexpr uint64_t kSmallestGrowth = uint64_t(64) << 20;

uint64_t imageSize(uint64_t growth, uint64_t inodes)
{
    const uint64_t base = growth + inodes * 256 + kMetadataRoom + growth / 8192;
    return base + std::min(kKeptBack, base / 50);
}

std::string mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string mkfsProgram()
{
    for (const char *path : {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4", "/usr/sbin/mke2fs", "/sbin/mke2fs"})
        if (::access(path, X_OK) == 0)
            return path;
    return {};
}

// mkfs.ext4 on the image, with a fixed argument list and environment: nothing of the caller's
// reaches it.
bool makeFileSystem(const std::string &program, const std::string &image, uint64_t inodes)
{
    const std::string inodeCount = std::to_string(inodes);
    const char *argv[] = {program.c_str(),
                          "-q",
                          "-F",
                          "-t",
                          "ext4",
                          "-b",
                          "4096",
                          "-I",
                          "256",
                          "-m",
                          "0",
                          "-N",
                          inodeCount.c_str(),
                          "-J",
                          "size=4",
                          "-O",
                          "^resize_inode",
                          "-E",
                          "lazy_itable_init=1,lazy_journal_init=1,nodiscard,root_owner=0:0",
                          image.c_str(),
                          nullptr};
    const char *envp[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", nullptr};
    pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::close_range(3, ~0u, 0);
        ::execve(argv[0], const_cast<char **>(argv), const_cast<char **>(envp));
        _exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A loop device of the image's alone, detached by the kernel once nothing mounts it.
Fd attachLoop(int image)
{
    Fd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control.valid())
        return {};
    for (int attempt = 0; attempt < 16; ++attempt) {
        int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0)
            return {};
        Fd loop(::open(("/dev/loop" + std::to_string(number)).c_str(), O_RDWR | O_CLOEXEC));
        if (!loop.valid())
            return {};
        loop_config config{};
        config.fd = unsigned(image);
        config.block_size = 4096;
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR | LO_FLAGS_DIRECT_IO;
        if (::ioctl(loop.get(), LOOP_CONFIGURE, &config) == 0)
            return loop;
        if (errno == EINVAL) {
            // No direct I/O on the host's file system: through the page cache then.
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (::ioctl(loop.get(), LOOP_CONFIGURE, &config) == 0)
                return loop;
        }
        if (errno != EBUSY)
            return {};
        // Another process took that device meanwhile.
    }
    return {};
}

Fd mountExt4(const std::string &device)
{
    Fd context(::fsopen("ext4", FSOPEN_CLOEXEC));
    if (!context.valid())
        return {};
    // noinit_itable: the image is a new sparse file, its inode tables read as zeros already.
    if (::fsconfig(context.get(), FSCONFIG_SET_STRING, "source", device.c_str(), 0) != 0
        || ::fsconfig(context.get(), FSCONFIG_SET_FLAG, "noinit_itable", nullptr, 0) != 0
        || ::fsconfig(context.get(), FSCONFIG_SET_FLAG, "discard", nullptr, 0) != 0
        || ::fsconfig(context.get(), FSCONFIG_SET_STRING, "errors", "remount-ro", 0) != 0
        || ::fsconfig(context.get(), FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) != 0)
        return {};
    return Fd(::fsmount(context.get(), FSMOUNT_CLOEXEC, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC));
}

// Whether a loop device is backed by the image, as the kernel names its file: a mount of it lives.
bool loopBacked(const std::string &image)
{
    DIR *blocks = ::opendir("/sys/block");
    if (!blocks)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(blocks)) {
        if (std::strncmp(entry->d_name, "loop", 4) != 0)
            continue;
        std::string backing;
        if (readFile(std::string("/sys/block/") + entry->d_name + "/loop/backing_file", backing, 8192)
            && trim(backing) == image)
            found = true;
    }
    ::closedir(blocks);
    return found;
}

// The image's own state from its superblock, before it is mounted: ext4 notes there that it met an
// error (a second mount's write-back, a write the host could not keep).
bool noted(int image, std::string &fault)
{
    unsigned char super[1024];
    if (::pread(image, super, sizeof super, 1024) != ssize_t(sizeof super)) {
        fault = "its superblock cannot be read";
        return true;
    }
    auto u16 = [&](int at) { return unsigned(super[at]) | unsigned(super[at + 1]) << 8; };
    if (u16(0x38) != 0xef53)
        fault = "it holds no ext4 file system";
    else if (u16(0x3a) & 2)
        fault = "its file system noted errors";
    return !fault.empty();
}

bool usedBy(int fd, DiskUse &use)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    use.bytes = uint64_t(fs.f_blocks - fs.f_bfree) * uint64_t(fs.f_bsize);
    use.inodes = uint64_t(fs.f_files - fs.f_ffree);
    return true;
}

// The layers' folders on a new image; the upper one shows as the tree's root, so it takes the
// root's owner and mode.
bool prepareLayers(int mount, const struct stat &root)
{
    if (::mkdirat(mount, "upper", 0700) != 0 || ::mkdirat(mount, "work", 0700) != 0)
        return false;
    if (::fchownat(mount, "upper", root.st_uid, root.st_gid, AT_SYMLINK_NOFOLLOW) != 0
        || ::fchmodat(mount, "upper", root.st_mode & 07777, 0) != 0)
        return false;
    // What the empty image holds, this note included (its size never changes).
    Fd note(::openat(mount, kEmptyNote, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
    if (!note.valid() || !writeAll(note.get(), std::string(40, ' ')) || ::fsync(note.get()) != 0)
        return false;
    ::syncfs(mount);
    DiskUse empty;
    if (!usedBy(mount, empty))
        return false;
    char text[41];
    std::snprintf(text, sizeof text, "%-19llu %-19llu", (unsigned long long)empty.bytes,
                  (unsigned long long)empty.inodes);
    return ::pwrite(note.get(), text, 39, 0) == 39 && ::fsync(note.get()) == 0;
}

bool readEmpty(int mount, DiskUse &empty)
{
    Fd note(::openat(mount, kEmptyNote, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    unsigned long long bytes = 0, inodes = 0;
    if (!note.valid() || !readRegularFile(note.get(), text, 64)
        || std::sscanf(text.c_str(), "%llu %llu", &bytes, &inodes) != 2)
        return false;
    empty = {bytes, inodes};
    return true;
}

} // namespace

bool ChangesImage::open(const std::string &tree, uint64_t &growth, uint64_t inodeGrowth)
{
    const char *off = std::getenv("MACSIM_NO_IMAGE");
    if (::geteuid() != 0 || (off && std::string_view(off) == "1"))
        return false;
    const std::string program = mkfsProgram();
    if (program.empty() || ::access("/dev/loop-control", R_OK | W_OK) != 0) {
        warn("this host offers no loop device or no mkfs.ext4: the tree's growth is watched, not bounded by a file "
             "system of its own");
        return false;
    }
    struct stat root {};
    lock_.reset(::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock_.valid() || ::fstat(lock_.get(), &root) != 0)
        return false;
    // One launcher of a tree at a time.
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
        fail("another sandbox of " + tree + " is running: --join reaches it (or end it first)");

    const std::string image = path(tree);
    const std::string folder = image.substr(0, std::max<size_t>(image.rfind('/'), 1));
    struct statvfs host {};
    if (::statvfs(folder.c_str(), &host) != 0)
        failErrno("cannot read the free space of " + folder);
    const uint64_t hostFree = uint64_t(host.f_bavail) * host.f_frsize;
    const uint64_t hostKept = std::min(kHostKeptMax, uint64_t(host.f_blocks) * host.f_frsize / 20);
    const uint64_t inodes = inodeGrowth + 64;
    bool made = false;
    Fd file(::open(image.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT) {
        // The image is sparse: it takes the host's disk as it is written. It holds no more than
        // the host can keep, so that nothing written inside is lost for want of room outside.
        const uint64_t room = hostFree > hostKept ? hostFree - hostKept : 0;
        if (imageSize(growth, inodes) > room) {
            uint64_t fits = 0;
            while (fits + (uint64_t(16) << 20) <= growth && imageSize(fits + (uint64_t(16) << 20), inodes) <= room)
                fits += uint64_t(16) << 20;
            if (fits < std::min(growth, kSmallestGrowth))
                fail("refusing to start: the tree's changes need up to " + mib(imageSize(growth, inodes))
                     + " on the host, but its file system (" + folder + ") has " + mib(hostFree) + " free, of which "
                     + mib(hostKept) + " stay the host's");
            warn("the host's file system (" + folder + ") has " + mib(hostFree) + " free: the tree may grow by "
                 + mib(fits) + ", not " + mib(growth));
            growth = fits;
        }
        // Room for the growth, the inode tables, the journal and the bitmaps: what the sandbox
        // can use is the growth and a little more. Made aside and put in place once whole: a start
        // cut short leaves no half-made image.
        const std::string fresh = image + ".new";
        ::unlink(fresh.c_str());
        file.reset(::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid() || ::ftruncate(file.get(), off_t(imageSize(growth, inodes))) != 0
            || !makeFileSystem(program, fresh, inodes)) {
            warn("cannot make the file system for the tree's changes at " + fresh
                 + ": the tree's growth is watched instead");
            ::unlink(fresh.c_str());
            return false;
        }
        made = true;
    } else if (!file.valid()) {
        failErrno("cannot open the tree's changes " + image);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 077) != 0)
        fail(image + " is not the tree's changes (a regular file of root's, mode 0600): remove it");

    // One mount of the image, ever: two would each take it for theirs and damage it. The lock
    // lies on the open file that the loop device keeps, so it lives as long as the mount does,
    // also after this launcher (or the sandbox's process 1, or a process that joined it) is gone.
    auto mounted = [&] { return ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || loopBacked(image); };
    if (mounted()) {
        warn("the last sandbox of " + tree
             + " still holds its changes (its processes end, its data is written): "
               "waiting for it");
        const auto until = std::chrono::steady_clock::now() + kMountWait;
        bool held = true;
        while (held && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            held = mounted();
        }
        if (held)
            fail("refusing to start: the changes of " + tree
                 + " are still mounted by a sandbox that has ended (a "
                   "process of it lives on, or it still writes its data); try again once it has let go");
    }

    if (!made) {
        // What the sandbox may still add to the image must fit on the host: where the host has
        // less room now than when the image was made, this start may add only what it has (the
        // watch and the file-size limit hold it there), and none at all is refused.
        const uint64_t held = uint64_t(st.st_blocks) * 512;
        const uint64_t more = uint64_t(st.st_size) > held ? uint64_t(st.st_size) - held : 0;
        const uint64_t room = hostFree > hostKept ? hostFree - hostKept : 0;
        if (more > room) {
            if (room < kSmallestGrowth / 4)
                fail("refusing to start: the tree's changes may still take " + mib(more) + " on the host, but its "
                     + "file system (" + folder + ") has " + mib(hostFree) + " free, of which " + mib(hostKept)
                     + " stay the host's; free some room, or make the tree again (macsim/make-sample DIR "
                       "--if-stale, as ./run does; its changes go)");
            warn("the host's file system (" + folder + ") has " + mib(hostFree) + " free: this start may add "
                 + mib(room) + " to the tree's changes, which could take " + mib(more) + " more");
            hostRoom_ = room;
        }
        if (std::string fault; noted(file.get(), fault)) {
            markDamaged(tree);
            fail("refusing to start: the tree's changes " + image + " are damaged (" + fault
                 + "); make the tree again (macsim/make-sample DIR --if-stale, as ./run does; its changes go)");
        }
    }

    Fd loop = attachLoop(file.get());
    if (!loop.valid()) {
        warn("no loop device for the tree's changes: the tree's growth is watched, not bounded by a file system "
             "of its own");
        if (made)
            ::unlink((image + ".new").c_str());
        return false;
    }
    mount_ = mountExt4(fdPath(loop.get()));
    if (!mount_.valid()) {
        const int error = errno;
        markDamaged(tree);
        fail("cannot mount the tree's changes " + image + ": " + std::strerror(error)
             + " (make the tree again: macsim/make-sample DIR --if-stale, as ./run does; its changes go)");
    }
    if (made) {
        if (!prepareLayers(mount_.get(), root) || ::rename((image + ".new").c_str(), image.c_str()) != 0)
            failErrno("cannot prepare the tree's changes at " + image);
    }
    if (!readEmpty(mount_.get(), empty_)) {
        markDamaged(tree);
        fail(image + " is damaged: make the tree again (macsim/make-sample DIR --if-stale, as ./run does)");
    }
    // The bound is what the image holds, less a MiB: a full image is past it (the start is refused
    // and make-sample --if-stale makes the tree again), never a tree where every write fails.
    struct statfs fs {};
    if (::fstatfs(mount_.get(), &fs) == 0) {
        const uint64_t capacity = use().bytes + uint64_t(fs.f_bavail) * uint64_t(fs.f_bsize);
        growth = std::min(growth, capacity > (uint64_t(1) << 20) ? capacity - (uint64_t(1) << 20) : 0);
    }
    return true;
}

DiskUse ChangesImage::use() const
{
    DiskUse now;
    if (!usedBy(mount_.get(), now))
        return now;
    return {now.bytes > empty_.bytes ? now.bytes - empty_.bytes : 0,
            now.inodes > empty_.inodes ? now.inodes - empty_.inodes : 0};
}

} // namespace macsim
