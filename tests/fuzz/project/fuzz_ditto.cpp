/*
 * Feeds arbitrary bytes to ditto::unpack and aborts the process once a rule is broken, which is
 * how libFuzzer learns of a failing input. One scratch folder serves the whole process: each input
 * becomes an in-memory archive and is unpacked into DEST, then the neighbours of DEST, the canary
 * and the tree inside are checked in that order. The walk deletes what it has checked, so that the
 * next input starts without a DEST.
 */
#include "Unpack.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void failed(const std::string &what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// One scratch folder for the process: DEST inside it, and a canary beside DEST.
struct Scratch {
    std::string root;
    std::string dest;
    Scratch()
    {
        const char *base = std::getenv("TMPDIR");
        // mkdtemp replaces the six X in place, so it needs a writable buffer, and the pattern is
        // the real path only afterwards. An empty TMPDIR counts as unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-ditto-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            failed("no scratch folder");
        root = pattern;
        dest = root + "/dest";
        const int canary = ::open((root + "/canary").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (canary < 0 || ::write(canary, "keep", 4) != 4)
            failed("no canary");
        ::close(canary);
    }
    // Runs at a normal exit only: abort() skips it, so after a failure the folder stays on disk.
    ~Scratch()
    {
        ::unlink((root + "/canary").c_str());
        ::rmdir(root.c_str());
    }
};

// Walks what was unpacked under `fd` (`depth` folders below DEST): regular files, folders and
// links only, no setuid or setgid, every link's target lexically inside DEST. Then removes it.
void checkAndRemove(int fd, int depth, const std::string &path)
{
    // fdopendir takes over fd and closedir closes it, so a caller must not close the descriptor it
    // passed in.
    DIR *folder = ::fdopendir(fd);
    if (!folder)
        failed("cannot list " + path);
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        // Reads the mode of the entry itself, not of a link's target, and before the chmod below,
        // which would clear the setuid and setgid bits.
        if (::fstatat(::dirfd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            failed("cannot stat " + path + "/" + name);
        if (info.st_mode & (S_ISUID | S_ISGID))
            failed("setuid or setgid: " + path + "/" + name);
        // The unpacked mode may forbid listing or deleting, so it is widened before the folder is
        // entered. The recursion must empty it, since AT_REMOVEDIR takes only empty folders.
        if (S_ISDIR(info.st_mode)) {
            ::fchmodat(::dirfd(folder), name.c_str(), 0700, 0);
            const int inner = ::openat(::dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                failed("cannot enter " + path + "/" + name);
            checkAndRemove(inner, depth + 1, path + "/" + name);
            if (::unlinkat(::dirfd(folder), name.c_str(), AT_REMOVEDIR) != 0)
                failed("cannot remove " + path + "/" + name + ": " + std::strerror(errno));
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlinkat(::dirfd(folder), name.c_str(), target, sizeof target - 1);
            if (length <= 0 || target[0] == '/')
                failed("a link out of DEST: " + path + "/" + name);
            // Starts at the depth of the folder holding the link and follows the target step by
            // step. At depth 1, "../b" goes 1, 0, 1 and passes; "../../b" reaches -1 and fails,
            // even if later steps led back inside.
            int level = depth;
            const std::string text(target, size_t(length));
            size_t start = 0;
            while (start <= text.size()) {
                const size_t end = std::min(text.find('/', start), text.size());
                const std::string step = text.substr(start, end - start);
                if (step == "..")
                    --level;
                else if (!step.empty() && step != ".")
                    ++level;
                if (level < 0)
                    failed("a link out of DEST: " + path + "/" + name + " -> " + text);
                start = end + 1;
            }
        } else if (!S_ISREG(info.st_mode)) {
            failed("neither file, folder nor link: " + path + "/" + name);
        }
        if (::unlinkat(::dirfd(folder), name.c_str(), 0) != 0)
            failed("cannot remove " + path + "/" + name);
    }
    ::closedir(folder);
}

} // namespace

// The unpacker over any bytes: whether it refuses or unpacks, nothing lands beside DEST, and what
// lands inside is plain files, folders and links that stay inside.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Scratch scratch;
    const int archive = ::memfd_create("archive", MFD_CLOEXEC);
    if (archive < 0 || ::write(archive, data, size) != ssize_t(size))
        failed("cannot write the archive");
    // A refusal is a valid outcome, and the checks below run after it too. Any other exception
    // escapes and ends the run.
    try {
        ditto::unpack(archive, scratch.dest, 16 * 1024 * 1024);
    } catch (const ditto::Refused &) {
    }
    ::close(archive);

    const int root = ::open(scratch.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *folder = ::fdopendir(root);
    int others = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "dest" && name != "canary")
            ++others;
    }
    ::closedir(folder);
    if (others)
        failed("something was written beside DEST");
    char canary[8] = {};
    // The buffer holds eight bytes though four are expected, so anything appended to the canary
    // shows as a longer read.
    const int fd = ::open((scratch.root + "/canary").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, canary, sizeof canary) != 4 || std::memcmp(canary, "keep", 4) != 0)
        failed("the canary changed");
    ::close(fd);
    ::chmod(scratch.dest.c_str(), 0700);
    const int dest = ::open(scratch.dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dest >= 0) {
        checkAndRemove(dest, 0, "DEST");
        if (::rmdir(scratch.dest.c_str()) != 0)
            failed("cannot remove DEST");
    }
    return 0;
}
