#include "image.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace macsim {

namespace {

// Room beyond the growth and the inode tables for ext4's own metadata (its 4 MiB journal).
constexpr uint64_t kMetadataRoom = uint64_t(6) << 20;
constexpr const char *kEmptyNote = "empty";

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

bool ChangesImage::open(const std::string &tree, uint64_t growth, uint64_t inodeGrowth)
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
    // Two mounts of one image would each think it theirs and damage it.
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
        fail("another sandbox of " + tree + " is running: --join reaches it (or end it first)");

    const std::string image = path(tree);
    bool made = false;
    Fd file(::open(image.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT) {
        // Room for the growth, the inode tables, the journal and the bitmaps: what the sandbox
        // can use is the growth, within a few MiB. Made aside and put in place once whole: a start cut short leaves no
        // half-made image.
        const std::string fresh = image + ".new";
        ::unlink(fresh.c_str());
        file.reset(::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        const uint64_t inodes = inodeGrowth + 64;
        if (!file.valid() || ::ftruncate(file.get(), off_t(growth + inodes * 256 + kMetadataRoom + growth / 8192)) != 0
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

    Fd loop = attachLoop(file.get());
    if (!loop.valid()) {
        warn("no loop device for the tree's changes: the tree's growth is watched, not bounded by a file system "
             "of its own");
        if (made)
            ::unlink((image + ".new").c_str());
        return false;
    }
    mount_ = mountExt4(fdPath(loop.get()));
    if (!mount_.valid())
        failErrno("cannot mount the tree's changes " + image + " (remove it to start afresh, or make the tree again)");
    if (made) {
        if (!prepareLayers(mount_.get(), root) || ::rename((image + ".new").c_str(), image.c_str()) != 0)
            failErrno("cannot prepare the tree's changes at " + image);
    }
    if (!readEmpty(mount_.get(), empty_))
        fail(image + " is damaged: remove it to start afresh, or make the tree again");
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
