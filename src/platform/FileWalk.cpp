#include "FileWalk.h"

#include "Fd.h"
#include "Packages.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace FileWalk {

namespace {

constexpr std::size_t listingBufferBytes = 64 * 1024;

// Folders listed on the calling thread before helpers are started: small trees (a cache folder, an
// application bundle) are done by then, and starting threads would cost more.
constexpr int foldersBeforeHelpers = 32;

struct Listed {
    std::uint32_t nameAt;
    std::uint32_t nameLength;
    Kind kind;
    bool isPackage;
    qint64 allocated;
    qint64 size;
    qint64 modifiedMs;
    qint64 changedNs;
    std::uint64_t device;
    std::uint64_t inode;
};

// One folder's entries, their values read while the folder was open.
struct Listing {
    std::string names;
    std::vector<Listed> entries;
    bool partial = false;     // an entry whose values could not be read, or a listing cut short
    bool invalidName = false; // a name that is not UTF-8 was passed over
    bool hasFolders = false;

    std::string_view name(const Listed &entry) const { return {names.data() + entry.nameAt, entry.nameLength}; }

    void sortByName()
    {
        std::sort(entries.begin(), entries.end(),
                  [this](const Listed &a, const Listed &b) { return name(a) < name(b); });
    }
};

Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::Regular;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISLNK(mode))
        return Kind::Link;
    return Kind::Other;
}

// A listed folder's descriptor, kept while folders below it wait to be listed: they are opened
// from it, not by their whole path, which the kernel would walk again for each (a deep tree's
// walk would grow with the square of its depth).
struct Anchor {
    Anchor(int fd, std::size_t pathLength, int depth)
        : fd(fd),
          pathLength(pathLength),
          depth(depth)
    {}
    ~Anchor();
    Anchor(const Anchor &) = delete;
    Anchor &operator=(const Anchor &) = delete;

    const int fd;
    const std::size_t pathLength;
    const int depth;
};
using AnchorRef = std::shared_ptr<const Anchor>;

// Descriptors kept at once by all walks of the process, far below the usual limit of 1,024 open
// files: past it, folders are opened from an anchor further up.
constexpr int anchorBudget = 256;
std::atomic<int> heldAnchors{0};

Anchor::~Anchor()
{
    // Not an Fd: anchors are shared between workers and counted against one budget.
    ::close(fd);
    heldAnchors.fetch_sub(1, std::memory_order_relaxed);
}

// Near the top every folder with sub-folders is an anchor, so that each folder is opened by its
// name alone; further down every eighth, so that a very deep chain holds few descriptors and each
// open still resolves only a few names.
int anchorSpacing(int depth) { return depth < 32 ? 1 : 8; }

// `folder` opened for listing, from `anchor` when there is one: no link is followed on the way
// (O_NOFOLLOW, and RESOLVE_NO_SYMLINKS for the names between), so a folder replaced by a link
// since it was listed is not followed.
int openFolder(const std::string &folder, const Anchor *anchor)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (!anchor)
        return ::open(folder.c_str(), flags); // shape: a folder, O_DIRECTORY
    const char *rest = folder.c_str() + anchor->pathLength;
    if (*rest == '/')
        ++rest;
    if (!std::strchr(rest, '/'))
        return ::openat(anchor->fd, rest, flags); // shape: a folder, O_DIRECTORY
    open_how how{};
    how.flags = flags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = int(::syscall(SYS_openat2, anchor->fd, rest, &how, sizeof how)); // shape: a folder
    if (fd < 0 && errno == ENOSYS)
        return ::open(folder.c_str(), flags); // shape: a folder, O_DIRECTORY
    return fd;
}

// Keeps the listed folder's descriptor `fd` as the anchor of the folders below it, or closes it;
// the anchor its sub-folders are opened from.
AnchorRef anchorBelow(int fd, const std::string &folder, int depth, const AnchorRef &above, bool hasFolders)
{
    if (hasFolders && (!above || depth - above->depth >= anchorSpacing(depth))) {
        if (heldAnchors.fetch_add(1, std::memory_order_relaxed) < anchorBudget)
            return std::make_shared<const Anchor>(fd, folder.size(), depth);
        heldAnchors.fetch_sub(1, std::memory_order_relaxed);
    }
    ::close(fd); // the walk's own descriptor, handed over by the caller
    return above;
}

// Lists the open folder `fd` into `listing`. `systemRoot`: the folder is "/", whose proc and sys
// are passed over.
void list(int fd, bool systemRoot, const Options &options, Listing &listing, char *buffer)
{
    listing.names.clear();
    listing.entries.clear();
    listing.partial = false;
    listing.invalidName = false;
    listing.hasFolders = false;
    struct stat own;
    const std::uint64_t device = ::fstat(fd, &own) == 0 ? std::uint64_t(own.st_dev) : 0;
    for (;;) {
        const ssize_t length = ::getdents64(fd, buffer, listingBufferBytes);
        if (length < 0)
            listing.partial = true;
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (options.skipHidden && name[0] == '.')
                continue;
            const std::string_view nameView(name);
            if (!isValidName(nameView)) {
                listing.invalidName = true;
                continue;
            }
            Listed listed{std::uint32_t(listing.names.size()),
                          std::uint32_t(nameView.size()),
                          Kind::Folder,
                          false,
                          0,
                          0,
                          0,
                          0,
                          device,
                          std::uint64_t(entry->d_ino)};
            if (entry->d_type != DT_DIR) {
                struct stat info;
                if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    // Vanished since the listing, or not to be looked at (a folder without search rights).
                    listing.partial = listing.partial || errno != ENOENT;
                    continue;
                }
                listed.kind = kindOf(info.st_mode);
                listed.device = std::uint64_t(info.st_dev);
                listed.inode = std::uint64_t(info.st_ino);
                if (listed.kind != Kind::Folder) {
                    listed.allocated = qint64(info.st_blocks) * 512;
                    listed.size = qint64(info.st_size);
                    listed.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
                    listed.changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
                }
            }
            if (listed.kind == Kind::Folder) {
                if (systemRoot && (nameView == "proc" || nameView == "sys"))
                    continue;
                listed.isPackage = options.packages ? options.packages->isPackage(fd, name, nameView)
                                                    : Packages::isPackageName(nameView);
            }
            listing.hasFolders = listing.hasFolders || listed.kind == Kind::Folder;
            listing.names.append(nameView);
            listing.entries.push_back(listed);
        }
    }
}

Entry entryOf(const std::string &path, const Listed &listed, std::uint64_t fromFolder)
{
    Entry entry;
    entry.path = path;
    entry.fromFolder = fromFolder;
    entry.name = std::string_view(path).substr(path.size() - listed.nameLength);
    entry.kind = listed.kind;
    entry.isPackage = listed.isPackage;
    entry.device = listed.device;
    entry.inode = listed.inode;
    if (listed.kind != Kind::Folder) {
        entry.allocated = listed.allocated;
        entry.size = listed.size;
        entry.modifiedMs = listed.modifiedMs;
        entry.changedNs = listed.changedNs;
    }
    return entry;
}

void appendName(std::string &path, std::string_view name)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
}

bool enters(const Listed &listed, Step step, const Options &options)
{
    return listed.kind == Kind::Folder && step == Step::Continue && !(options.skipPackageContents && listed.isPackage);
}

bool isPseudoFileSystemPath(std::string_view path)
{
    for (const std::string_view top : {std::string_view("/proc"), std::string_view("/sys")}) {
        if (path.substr(0, top.size()) == top && (path.size() == top.size() || path[top.size()] == '/'))
            return true;
    }
    return false;
}

struct Root {
    std::string path;
    bool systemRoot = false;
};

// The folder to walk: absolute, without "." components, repeated or trailing slashes; absent when
// `given` is not a folder (a link to one included) or lies in /proc or /sys.
std::optional<Root> rootOf(const QString &given)
{
    if (given.isEmpty())
        return std::nullopt;
    std::string raw = QFile::encodeName(given).toStdString();
    if (raw.front() != '/') {
        char *cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return std::nullopt;
        raw = std::string(cwd) + '/' + raw;
        std::free(cwd);
    }
    Root root;
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t end = std::min(raw.find('/', at), raw.size());
        const std::string_view component = std::string_view(raw).substr(at, end - at);
        if (!component.empty() && component != ".") {
            root.path += '/';
            root.path += component;
        }
        at = end + 1;
    }
    if (root.path.empty())
        root.path.push_back('/');

    struct stat info;
    if (::lstat(root.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    char *resolved = ::realpath(root.path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    const std::string real = resolved;
    std::free(resolved);
    if (isPseudoFileSystemPath(root.path) || isPseudoFileSystemPath(real))
        return std::nullopt;
    root.systemRoot = real == "/";
    return root;
}

bool cancelled(const Options &options) { return options.cancel && options.cancel->load(std::memory_order_relaxed); }

// Lists `folder` and tells what of it could not be seen; its descriptor, or -1 when it could not be
// listed.
int listTelling(const std::string &folder, const Anchor *anchor, bool systemRoot, std::uint64_t handed,
                const Options &options, Listing &listing, char *buffer)
{
    const int fd = openFolder(folder, anchor);
    const bool listed = fd >= 0;
    if (listed)
        list(fd, systemRoot, options, listing, buffer);
    if (options.unseen) {
        if (!listed || listing.partial)
            options.unseen(handed, Unseen::Unlisted);
        if (listed && listing.invalidName)
            options.unseen(handed, Unseen::InvalidName);
    }
    return fd;
}

class SequentialWalk
{
public:
    SequentialWalk(const Options &options, const std::function<Step(const Entry &)> &visit)
        : options(options),
          visit(visit),
          buffer(new char[listingBufferBytes])
    {}

    void run(const Root &root)
    {
        path = root.path;
        folder(0, root.systemRoot, 0, nullptr);
    }

private:
    void folder(std::size_t depth, bool systemRoot, std::uint64_t handed, const AnchorRef &above)
    {
        if (levels.size() <= depth)
            levels.emplace_back();
        Listing &listing = levels[depth];
        const int fd = listTelling(path, above.get(), systemRoot, handed, options, listing, buffer.get());
        if (fd < 0)
            return;
        const AnchorRef anchor = anchorBelow(fd, path, int(depth), above, listing.hasFolders);
        listing.sortByName();
        const std::size_t base = path.size();
        for (const Listed &listed : listing.entries) {
            if (cancelled(options))
                return;
            appendName(path, listing.name(listed));
            const Entry entry = entryOf(path, listed, handed);
            const Step step = visit(entry);
            if (enters(listed, step, options))
                folder(depth + 1, false, entry.handDown, anchor);
            path.resize(base);
        }
    }

    const Options &options;
    const std::function<Step(const Entry &)> &visit;
    std::unique_ptr<char[]> buffer;
    std::string path;
    std::deque<Listing> levels; // one per depth, reused; a deque keeps references stable
};

bool walkOrder(const Kept &a, const Kept &b) { return meetsBefore(a.path, b.path); }

// A folder to list, with what its visit handed down to its entries.
struct Pending {
    std::string path;
    std::uint64_t handed = 0;
    AnchorRef anchor; // what it is opened from
    int depth = 0;
};

struct SharedQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Pending> pending; // taken from the back: depth first, so the queue stays short
    int busy = 0;                 // workers listing a folder, which may add more
    bool stopped = false;
    std::exception_ptr failure;
};

class Worker
{
public:
    Worker(int index, const Options &options, const ParallelVisit &visit)
        : index(index),
          options(options),
          visit(visit),
          buffer(new char[listingBufferBytes])
    {}

    // Visits the entries of `folder` and appends the folders to enter to `found`.
    void process(const Pending &folder, bool systemRoot, std::vector<Pending> &found)
    {
        const int fd =
            listTelling(folder.path, folder.anchor.get(), systemRoot, folder.handed, options, listing, buffer.get());
        if (fd < 0)
            return;
        const AnchorRef anchor = anchorBelow(fd, folder.path, folder.depth, folder.anchor, listing.hasFolders);
        for (const Listed &listed : listing.entries) {
            if (cancelled(options))
                return;
            path = folder.path;
            appendName(path, listing.name(listed));
            bool keep = false;
            const Entry entry = entryOf(path, listed, folder.handed);
            const Step step = visit(entry, index, keep);
            if (keep)
                kept.push_back({path, index, kept.size()});
            if (enters(listed, step, options))
                found.push_back({path, entry.handDown, anchor, folder.depth + 1});
        }
    }

    // Takes folders from the queue until it is empty and no worker can add more.
    void drain(SharedQueue &queue)
    {
        std::vector<Pending> found;
        std::unique_lock lock(queue.mutex);
        for (;;) {
            queue.wake.wait(lock, [&] { return queue.stopped || !queue.pending.empty() || queue.busy == 0; });
            if (queue.stopped || queue.pending.empty())
                break;
            const Pending folder = std::move(queue.pending.back());
            queue.pending.pop_back();
            ++queue.busy;
            lock.unlock();
            found.clear();
            try {
                process(folder, false, found);
            } catch (...) {
                lock.lock();
                if (!queue.failure)
                    queue.failure = std::current_exception();
                queue.stopped = true;
                --queue.busy;
                queue.wake.notify_all();
                break;
            }
            lock.lock();
            --queue.busy;
            for (Pending &next : found)
                queue.pending.push_back(std::move(next));
            if (found.size() > 1 || (queue.pending.empty() && queue.busy == 0))
                queue.wake.notify_all();
            else if (found.size() == 1)
                queue.wake.notify_one();
        }
    }

    const int index;
    std::vector<Kept> kept;

private:
    const Options &options;
    const ParallelVisit &visit;
    std::unique_ptr<char[]> buffer;
    Listing listing;
    std::string path;
};

} // namespace

void walk(const QString &root, const Options &options, const std::function<Step(const Entry &)> &visit)
{
    if (const auto start = rootOf(root))
        SequentialWalk(options, visit).run(*start);
}

int workerCount(const Options &options)
{
    if (options.workers > 0)
        return options.workers;
    // Past the processor count more threads only contend for the directory locks.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

std::vector<Kept> walkParallel(const QString &root, const Options &options, const ParallelVisit &visit,
                               int *workersUsed)
{
    const int workers = workerCount(options);
    if (workersUsed)
        *workersUsed = 1;
    const auto start = rootOf(root);
    if (!start)
        return {};

    if (workers == 1) {
        std::vector<Kept> kept;
        const std::function<Step(const Entry &)> keeping = [&](const Entry &entry) {
            bool keep = false;
            const Step step = visit(entry, 0, keep);
            if (keep)
                kept.push_back({std::string(entry.path), 0, kept.size()});
            return step;
        };
        SequentialWalk(options, keeping).run(*start);
        return kept;
    }

    std::vector<std::unique_ptr<Worker>> pool;
    pool.push_back(std::make_unique<Worker>(0, options, visit));
    Worker &first = *pool.front();
    SharedQueue queue;
    first.process({start->path, 0, nullptr, 0}, start->systemRoot, queue.pending);
    for (int listed = 1; !queue.pending.empty() && listed < foldersBeforeHelpers; ++listed) {
        const Pending folder = std::move(queue.pending.back());
        queue.pending.pop_back();
        first.process(folder, false, queue.pending);
    }

    if (!queue.pending.empty()) {
        std::vector<std::thread> helpers;
        helpers.reserve(std::size_t(workers - 1));
        for (int i = 1; i < workers; ++i) {
            pool.push_back(std::make_unique<Worker>(i, options, visit));
            Worker *helper = pool.back().get();
            helpers.emplace_back([helper, &queue] { helper->drain(queue); });
        }
        first.drain(queue);
        for (std::thread &helper : helpers)
            helper.join();
        if (workersUsed)
            *workersUsed = workers;
        if (queue.failure)
            std::rethrow_exception(queue.failure);
    }

    std::size_t total = 0;
    for (const auto &worker : pool)
        total += worker->kept.size();
    std::vector<Kept> kept;
    kept.reserve(total);
    for (const auto &worker : pool)
        std::move(worker->kept.begin(), worker->kept.end(), std::back_inserter(kept));
    std::sort(kept.begin(), kept.end(), walkOrder);
    return kept;
}

// Pre-order with byte-ordered names is the byte order of the paths with '/' below every other byte.
bool meetsBefore(std::string_view x, std::string_view y)
{
    const std::size_t common = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (x[i] == y[i])
            continue;
        if (x[i] == '/')
            return true;
        if (y[i] == '/')
            return false;
        return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
    }
    return x.size() < y.size();
}

bool isValidName(std::string_view name)
{
    // A Mac's file system holds no name that is not UTF-8; such a name here could only be misread.
    const auto *s = reinterpret_cast<const unsigned char *>(name.data());
    const auto *end = s + name.size();
    while (s < end) {
        const unsigned char c = *s;
        if (c < 0x80) {
            ++s;
            continue;
        }
        int more;
        char32_t code;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - s <= more)
            return false;
        ++s;
        for (int i = 0; i < more; ++i, ++s) {
            if ((*s & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*s & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

std::optional<std::vector<std::string>> names(const QString &folder, bool followLink, int *error, bool *complete)
{
    if (complete)
        *complete = false;
    Fd fd(::open(QFile::encodeName(folder).constData(),
                 O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    DIR *listing = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
    if (!listing) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    fd.release(); // the listing closes it
    std::vector<std::string> found;
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != ".." && isValidName(name))
            found.emplace_back(name);
    }
    if (complete)
        *complete = errno == 0;
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace FileWalk
