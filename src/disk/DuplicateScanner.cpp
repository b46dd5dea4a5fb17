#include "DuplicateScanner.h"

#include "Fd.h"
#include "FileMetadata.h"
#include "FileScanner.h"
#include "FileWalk.h"
#include "Packages.h"
#include "UntrustedFile.h"

#include <QDir>
#include <QFile>

// The digest's own functions: the EVP interface would load the provider machinery and its
// configuration first, megabytes of memory for the same SHA-256 of the same code.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DuplicateScanner {

namespace {

using Digest = std::array<unsigned char, 32>;

constexpr quint32 none = std::numeric_limits<quint32>::max();
constexpr qint64 quickPart = 64 * 1024;
constexpr qint64 quickWhole = 2 * quickPart;
// Each worker holds one buffer of this size: larger reads save little and cost its memory.
constexpr std::size_t fullChunk = 64 * 1024;
static_assert(quickPart <= qint64(fullChunk));
constexpr qint64 filesPerProgress = 2000;
// Workers add their counts in batches; a divisor of filesPerProgress, so that every multiple is met.
constexpr qint64 filesPerBatch = 250;

QString hex(const Digest &digest)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex());
}

class Sha256
{
public:
    Sha256() { SHA256_Init(&context); }

    void add(const void *data, std::size_t length) { SHA256_Update(&context, data, length); }
    // Returns the digest and starts afresh.
    Digest finish()
    {
        Digest digest{};
        SHA256_Final(digest.data(), &context);
        SHA256_Init(&context);
        return digest;
    }

private:
    SHA256_CTX context;
};

Digest digestOf(std::string_view text)
{
    Sha256 sha;
    sha.add(text.data(), text.size());
    return sha.finish();
}

// A folder's digest: the lines of its entries in byte order, one per line. The scan and the proof
// before a move make it the same way.
Digest digestOfLines(std::vector<std::string> &lines)
{
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    return digestOf(joined);
}

// What one thread needs to read and digest files.
struct Reader {
    explicit Reader(ReadAt readAt)
        : readAt(readAt)
    {}
    ReadAt readAt;
    Sha256 sha;
    std::unique_ptr<char[]> buffer{new char[fullChunk]};
};

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity &) const = default;
};
struct IdentityHash {
    std::size_t operator()(const Identity &id) const { return std::hash<std::uint64_t>()(id.inode * 31 + id.device); }
};

// A file opened for reading and what it was then. What was read of it counts only while it is
// still that afterwards: a write, a truncation or another inode moves its change time or size.
struct OpenFile {
    Fd fd;
    struct stat info {};
    int get() const { return fd.get(); }
    bool valid() const { return fd.valid(); }
    void reset() { fd.reset(); }
};

bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool unchanged(const OpenFile &file)
{
    struct stat now {};
    return file.valid() && ::fstat(file.get(), &now) == 0 && sameState(file.info, now);
}

// The regular file `name` of the folder open as `folder` (AT_FDCWD: a path), opened through the
// safe reader: never a link, never waiting on a FIFO or device put in its place.
OpenFile openFile(int folder, const char *name)
{
    OpenFile file;
    const UntrustedFile::Opened opened = UntrustedFile::openAt(
        folder, QByteArray::fromRawData(name, qsizetype(std::strlen(name))), UntrustedFile::Links::Refuse);
    if (opened.fd < 0)
        return file;
    file.fd.reset(opened.fd);
    file.info = opened.info;
    return file;
}

// The file as it was recorded, opened for reading; none when it is gone, replaced, changed in
// length or unreadable.
OpenFile openRecorded(const char *path, Identity identity, qint64 size)
{
    OpenFile file = openFile(AT_FDCWD, path);
    if (file.valid()
        && (std::uint64_t(file.info.st_dev) != identity.device || std::uint64_t(file.info.st_ino) != identity.inode
            || qint64(file.info.st_size) != size))
        file.reset();
    return file;
}

// Reads exactly `length` bytes at `offset` into `into` (the reader's buffer by default); false on a
// failed or short read.
bool readWhole(Reader &reader, int fd, qint64 offset, std::size_t length, char *into = nullptr)
{
    char *const start = into ? into : reader.buffer.get();
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = reader.readAt(fd, start + done, length - done, off_t(offset + qint64(done)));
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// Whether the file ends at `size`, as the full digest's last read finds it.
bool endsAt(Reader &reader, int fd, qint64 size)
{
    char byte;
    return reader.readAt(fd, &byte, 1, off_t(size)) == 0;
}

std::optional<Digest> quickDigest(Reader &reader, const char *path, Identity identity, qint64 size)
{
    const OpenFile file = openRecorded(path, identity, size);
    const int fd = file.get();
    if (fd < 0)
        return std::nullopt;
    bool read = readWhole(reader, fd, 0, std::size_t(std::min(size, quickPart)));
    if (read)
        reader.sha.add(reader.buffer.get(), std::size_t(std::min(size, quickPart)));
    if (read && size > quickWhole) {
        read = readWhole(reader, fd, size - quickPart, std::size_t(quickPart));
        if (read)
            reader.sha.add(reader.buffer.get(), std::size_t(quickPart));
    }
    const Digest digest = reader.sha.finish();
    return read ? std::optional<Digest>(digest) : std::nullopt;
}

// A fast mix of the first and last 64 KiB, read as quickDigest reads them. Only sorts files into
// buckets: files with equal ends always share one, and the few unequal ones that might too are
// told apart by the full comparison, so it needs no cryptographic strength.
std::uint64_t mixBytes(const char *data, std::size_t length, std::uint64_t seed)
{
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    const auto word = [data](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, data + at, sizeof w);
        return w;
    };
    std::uint64_t lanes[4] = {seed ^ k1, seed ^ k2, seed + k1, seed - k2};
    std::size_t at = 0;
    // Four lanes, so that the multiplications do not wait on one another.
    for (; at + 32 <= length; at += 32) {
        for (int l = 0; l < 4; ++l)
            lanes[l] = std::rotl((lanes[l] ^ word(at + 8 * std::size_t(l))) * k1, 31) * k2;
    }
    std::uint64_t h = std::uint64_t(length) * k1;
    for (; at + 8 <= length; at += 8)
        h = std::rotl((h ^ word(at)) * k2, 27) * k1;
    for (; at < length; ++at)
        h = (h ^ static_cast<unsigned char>(data[at])) * k1;
    for (const std::uint64_t lane : lanes)
        h = std::rotl((h ^ lane) * k2, 29) * k1;
    return h ^ (h >> 32);
}

std::optional<std::uint64_t> endsKey(Reader &reader, const char *path, Identity identity, qint64 size)
{
    const OpenFile file = openRecorded(path, identity, size);
    const int fd = file.get();
    if (fd < 0)
        return std::nullopt;
    const auto head = std::size_t(std::min(size, quickPart));
    bool read = readWhole(reader, fd, 0, head);
    std::uint64_t key = read ? mixBytes(reader.buffer.get(), head, 0) : 0;
    if (read && size > quickWhole) {
        read = readWhole(reader, fd, size - quickPart, std::size_t(quickPart));
        if (read)
            key = mixBytes(reader.buffer.get(), std::size_t(quickPart), key);
    }
    return read ? std::optional<std::uint64_t>(key) : std::nullopt;
}

// The digest of the open file read to its end; absent when a read fails, or the file changed
// while it was read or is not of the length it had when opened.
std::optional<Digest> digestOpen(Reader &reader, const OpenFile &file)
{
    const auto size = qint64(file.info.st_size);
    qint64 total = 0;
    bool failed = false;
    for (;;) {
        const ssize_t got = reader.readAt(file.get(), reader.buffer.get(), fullChunk, off_t(total));
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        reader.sha.add(reader.buffer.get(), std::size_t(got));
        total += got;
        if (total > size)
            break;
    }
    const Digest digest = reader.sha.finish();
    if (failed || total != size || !unchanged(file))
        return std::nullopt;
    return digest;
}

// The whole file as it was recorded.
std::optional<Digest> fullDigest(Reader &reader, const char *path, Identity identity, qint64 size)
{
    const OpenFile file = openRecorded(path, identity, size);
    if (!file.valid())
        return std::nullopt;
    return digestOpen(reader, file);
}

// Runs fn(i, reader) for i in [0, count) on up to `workers` threads.
template <typename Fn>
void parallelFor(std::size_t count, int workers, ReadAt readAt, Fn fn)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        Reader reader(readAt);
        for (std::size_t i = next++; i < count; i = next++)
            fn(i, reader);
    };
    const std::size_t threads = std::min<std::size_t>(std::size_t(std::max(workers, 1)), count);
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

// Sorts (key, value) pairs by key, equal keys in the order they came, and calls run(begin, end)
// for each run of two or more equal keys.
template <typename Pairs, typename Run>
void forEachShared(Pairs &pairs, Run run)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i < pairs.size();) {
        std::size_t j = i + 1;
        while (j < pairs.size() && pairs[j].first == pairs[i].first)
            ++j;
        if (j - i >= 2)
            run(i, j);
        i = j;
    }
}

bool walkOrder(std::string_view x, std::string_view y) { return FileWalk::meetsBefore(x, y); }

bool below(std::string_view path, std::string_view folder)
{
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string standardized(const QString &path)
{
    return QFile::encodeName(
               QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path)))
        .toStdString();
}

std::optional<std::string> realPath(const std::string &path)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string real = resolved;
    std::free(resolved);
    return real;
}

// ---- The walk ---------------------------------------------------------------------------------

FileWalk::Options walkOptions(const Options &options)
{
    FileWalk::Options walk;
    walk.workers = options.workers;
    return walk;
}

// What the walks of all roots leave: folders and files by index. Written by the walk in place.
struct Folder {
    Identity identity;
    quint32 parent = none;
    quint32 index = none; // its own
    quint32 nameAt = 0;
    quint32 nameLength = 0;
    quint32 walk = 0;      // which root's walk met it
    bool marked = false;   // holds something that is not compared (a package, a link, a hidden entry,
                           // what the walk could not see …)
    bool rootPath = false; // the path of a search root: never compared
    bool unique = false;   // marked, or holds a marked folder at any depth; made after the walk
    bool hole = false;     // a slot no folder took
    // Made after the walk.
    qint64 size = 0;
    qint64 count = 0;
};
static_assert(sizeof(Folder) == 56);

// A file's device is its folder's, but for the few whose device differs (in a folder where a
// volume is mounted, or a file mounted on its own), which the scan keeps apart: the walk keeps a
// record for every file, so each byte of it counts.
struct File {
    qint64 size; // -1: a slot no file took
    std::uint64_t inode;
    quint32 parent;
    quint32 nameAt; // its name ends with a zero byte
};
static_assert(sizeof(File) == 24);

// Records that several workers write at once and that never move: each worker takes a run of
// slots at a time, so that the walk's records are the scan's, neither copied nor grown by
// doubling. Indices run over all slots; the ones a run left over are filled as holes.
template <typename T>
class Records
{
public:
    static constexpr quint32 runLength = 256;
    static constexpr quint32 chunkLength = 16384; // a multiple of runLength
    struct Run {
        T *at = nullptr;
        quint32 index = 0;
        quint32 left = 0;
    };

    // Takes the next slot of `run`; returns its index.
    quint32 add(Run &run, const T &value)
    {
        if (run.left == 0)
            claim(run);
        *run.at++ = value;
        --run.left;
        return run.index++;
    }
    // A slot in place, for a record that others fill in later.
    T &emplace(Run &run)
    {
        add(run, T{});
        return *(run.at - 1);
    }
    void close(Run &run, const T &hole)
    {
        while (run.left > 0)
            add(run, hole);
    }

    T &operator[](quint32 i) { return chunks[i / chunkLength][i % chunkLength]; }
    const T &operator[](quint32 i) const { return chunks[i / chunkLength][i % chunkLength]; }
    quint32 size() const { return next; }

private:
    void claim(Run &run)
    {
        std::lock_guard lock(mutex);
        if (next % chunkLength == 0)
            chunks.push_back(std::make_unique_for_overwrite<T[]>(chunkLength));
        run = {chunks.back().get() + next % chunkLength, next, runLength};
        next += runLength;
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<T[]>> chunks;
    quint32 next = 0;
};

// Every name in runs of one pool, likewise: a name never spans two runs.
class Names
{
public:
    struct Run {
        char *at = nullptr;
        quint32 offset = 0;
        quint32 left = 0;
    };

    // With `ended`, a zero byte follows the name, and the name is read back without its length.
    quint32 add(Run &run, std::string_view name, bool ended = false)
    {
        const std::size_t length = name.size() + (ended ? 1 : 0);
        if (run.left < length)
            claim(run);
        std::memcpy(run.at, name.data(), name.size());
        if (ended)
            run.at[name.size()] = '\0';
        const quint32 at = run.offset;
        run.at += length;
        run.offset += quint32(length);
        run.left -= quint32(length);
        return at;
    }
    std::string_view view(quint32 at, quint32 length) const
    {
        return {chunks[at / chunkLength].get() + at % chunkLength, length};
    }
    std::string_view view(quint32 at) const { return chunks[at / chunkLength].get() + at % chunkLength; }

private:
    static constexpr quint32 runLength = 64 * 1024; // above any name or path
    static constexpr quint32 chunkLength = 1024 * 1024;

    void claim(Run &run)
    {
        std::lock_guard lock(mutex);
        if (next % chunkLength == 0)
            chunks.push_back(std::make_unique_for_overwrite<char[]>(chunkLength));
        run = {chunks.back().get() + next % chunkLength, next, runLength};
        next += runLength;
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<char[]>> chunks;
    quint32 next = 0;
};

// One worker's runs and what it keeps between walks of several roots.
struct alignas(64) WorkerState {
    Records<Folder>::Run folderRun;
    Records<File>::Run fileRun;
    Names::Run nameRun;
    qint64 batch = 0;
};

struct Counter {
    std::atomic<qint64> files{0};
    std::mutex progressMutex;
    qint64 reported = 0;
};

class Scan
{
public:
    Scan(const QList<Root> &roots, qint64 minimumBytes, const Progress &progress, const Options &options)
        : roots(roots),
          minimumBytes(minimumBytes),
          progress(progress),
          options(options),
          home(options.home.isEmpty() ? FileScanner::home() : options.home),
          excluded(FileScanner::excludedLocationBytes(home)),
          packages(std::make_shared<const Packages::Rule>(Packages::rule(home, true))),
          workers(FileWalk::workerCount(walkOptions(options))),
          readAt(options.readAt ? options.readAt : &::pread)
    {}

    Result run()
    {
        collect();
        Result result;
        std::vector<Draft> fileDrafts = fileGroups();
        std::vector<Draft> folderDrafts = options.folders ? folderGroups() : std::vector<Draft>();
        prune(fileDrafts, folderDrafts);
        for (Draft &draft : folderDrafts)
            result.folders.push_back(std::move(draft.group));
        for (Draft &draft : fileDrafts)
            result.files.push_back(std::move(draft.group));
        return result;
    }

private:
    // A group and where its copies are, until the nesting is settled.
    struct Draft {
        DupGroup group;
        std::vector<quint32> copies; // folders, or files
        quint32 walk = 0;            // of the first copy, for a repeatable order
        std::string firstPath;
    };

    // ---- Collection

    void collect()
    {
        std::vector<std::string> rootPaths;
        for (const Root &root : roots) {
            rootPaths.push_back(standardized(root.path));
            if (const auto real = realPath(rootPaths.back()))
                rootPaths.push_back(*real);
        }
        std::sort(rootPaths.begin(), rootPaths.end());
        rootPaths.erase(std::unique(rootPaths.begin(), rootPaths.end()), rootPaths.end());

        for (qsizetype i = 0; i < roots.size(); ++i) {
            const std::string path = standardized(roots[i].path);
            labelled.push_back({roots[i].label, path});
            const auto real = realPath(path);
            if (!real || reached(*real))
                continue;
            walked.push_back(*real);
            walkRoot(*real, rootPaths);
        }
        finishFolders();
    }

    // Whether an earlier root's walk meets `real`: it lies below that root with no hidden entry,
    // package or excluded location on the way.
    bool reached(const std::string &real) const
    {
        for (const std::string &earlier : walked) {
            if (real == earlier)
                return true;
            if (!below(real, earlier))
                continue;
            const bool wholeDisk = earlier == "/";
            std::string_view rest = std::string_view(real).substr(earlier == "/" ? 0 : earlier.size());
            std::string prefix = earlier == "/" ? std::string() : earlier;
            bool blocked = false;
            while (!rest.empty() && !blocked) {
                rest.remove_prefix(1); // the "/"
                const std::size_t end = std::min(rest.find('/'), rest.size());
                const std::string_view component = rest.substr(0, end);
                rest.remove_prefix(end);
                prefix += '/';
                prefix += component;
                blocked = component.front() == '.' || packages->isPackageName(component)
                          || Packages::hasBundleShape(AT_FDCWD, prefix.c_str()) || !FileWalk::isValidName(component)
                          || (wholeDisk
                              && (FileScanner::isExcludedFromDiskScan(prefix, excluded) || prefix == "/proc"
                                  || prefix == "/sys"));
            }
            if (!blocked)
                return true;
        }
        return false;
    }

    void walkRoot(const std::string &path, const std::vector<std::string> &rootPaths)
    {
        const bool wholeDisk = path == "/";
        FileWalk::Options walk = walkOptions(options);
        walk.packages = packages;
        states.resize(std::size_t(FileWalk::workerCount(walk)));
        // The root on the calling thread, which is worker 0's before and during the walk.
        Folder &root = folders.emplace(states[0].folderRun);
        root.index = states[0].folderRun.index - 1;
        root.nameAt = names.add(states[0].nameRun, path);
        root.nameLength = quint32(path.size());
        root.walk = quint32(walked.size() - 1);
        root.rootPath = true;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0)
            root.identity = {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};

        // A folder the walk could not see whole is the same as no other: what it did not see may
        // be the only copy. Told on the thread that visits the folder's entries, which alone marks it.
        walk.unseen = [&root](std::uint64_t handed, FileWalk::Unseen) {
            (handed ? reinterpret_cast<Folder *>(handed) : &root)->marked = true;
        };
        FileWalk::walkParallel(
            QFile::decodeName(QByteArray::fromStdString(path)), walk,
            [&](const FileWalk::Entry &entry, int worker, bool &) {
                WorkerState &state = states[std::size_t(worker)];
                Folder *parent = entry.fromFolder ? reinterpret_cast<Folder *>(entry.fromFolder) : &root;
                if (wholeDisk && FileScanner::isExcludedFromDiskScan(entry.path, excluded)) {
                    parent->marked = true;
                    return FileWalk::Step::SkipDescendants;
                }
                if (entry.name.front() == '.') {
                    if (entry.name != ".DS_Store")
                        parent->marked = true;
                    return FileWalk::Step::SkipDescendants;
                }
                switch (entry.kind) {
                case FileWalk::Kind::Folder: {
                    if (entry.isPackage) {
                        parent->marked = true;
                        return FileWalk::Step::SkipDescendants;
                    }
                    Folder &folder = folders.emplace(state.folderRun);
                    folder.index = state.folderRun.index - 1;
                    folder.parent = parent->index;
                    folder.nameAt = names.add(state.nameRun, entry.name);
                    folder.nameLength = quint32(entry.name.size());
                    folder.walk = root.walk;
                    folder.identity = {entry.device, entry.inode};
                    folder.rootPath = std::binary_search(rootPaths.begin(), rootPaths.end(), entry.path);
                    entry.handDown = reinterpret_cast<std::uint64_t>(&folder);
                    return FileWalk::Step::Continue;
                }
                case FileWalk::Kind::Regular: {
                    // Whether it is an iCloud file that is not here is asked later, only where it matters.
                    const quint32 at = files.add(state.fileRun, {entry.size, entry.inode, parent->index,
                                                                 names.add(state.nameRun, entry.name, true)});
                    if (entry.device != parent->identity.device) {
                        std::lock_guard lock(deviceMutex);
                        otherDevices.emplace(at, entry.device);
                    }
                    if (++state.batch == filesPerBatch)
                        report(state);
                    return FileWalk::Step::Continue;
                }
                case FileWalk::Kind::Link:
                case FileWalk::Kind::Other:
                    parent->marked = true;
                    return FileWalk::Step::Continue;
                }
                return FileWalk::Step::Continue;
            });
        for (WorkerState &state : states)
            report(state);
    }

    Identity identityOf(quint32 file) const
    {
        const auto other = otherDevices.find(file);
        return {other != otherDevices.end() ? other->second : folders[files[file].parent].identity.device,
                files[file].inode};
    }

    void report(WorkerState &state)
    {
        if (state.batch == 0)
            return;
        const qint64 before = counter.files.fetch_add(state.batch, std::memory_order_relaxed);
        const qint64 after = before + state.batch;
        state.batch = 0;
        if (!progress || after / filesPerProgress == before / filesPerProgress)
            return;
        // Read under the lock, so that the figure never goes back however the workers interleave.
        std::lock_guard lock(counter.progressMutex);
        const qint64 multiple = counter.files.load(std::memory_order_relaxed) / filesPerProgress * filesPerProgress;
        if (multiple <= counter.reported)
            return;
        counter.reported = multiple;
        progress(QString::number(multiple) + QStringLiteral(" Dateien gefunden …"));
    }

    // Fills the slots the walks left over and sums the folders bottom-up.
    void finishFolders()
    {
        Folder folderHole;
        folderHole.hole = true;
        for (WorkerState &state : states) {
            folders.close(state.folderRun, folderHole);
            files.close(state.fileRun, File{-1, 0, none, 0});
        }

        // Lists of sub-folders per folder. The files' sizes go to their folders here; lists of
        // files are made later, only for the folders compared.
        std::vector<quint32> folderCounts(folders.size() + 1, 0);
        for (quint32 i = 0; i < folders.size(); ++i) {
            if (folders[i].parent != none)
                ++folderCounts[folders[i].parent];
        }
        for (quint32 i = 0; i < files.size(); ++i) {
            if (files[i].parent != none) {
                folders[files[i].parent].size += files[i].size;
                ++folders[files[i].parent].count;
            }
        }
        subfolderStart.assign(folders.size() + 1, 0);
        for (std::size_t i = 0; i < folders.size(); ++i)
            subfolderStart[i + 1] = subfolderStart[i] + folderCounts[i];
        subfolders.resize(subfolderStart.back());
        std::vector<quint32> filled(folders.size(), 0);
        for (quint32 i = 0; i < folders.size(); ++i) {
            if (folders[i].parent != none)
                subfolders[subfolderStart[folders[i].parent] + filled[folders[i].parent]++] = i;
        }

        // Every folder after the ones it holds: the roots and then each level below, backwards.
        std::vector<quint32> order;
        order.reserve(folders.size());
        for (quint32 i = 0; i < folders.size(); ++i) {
            if (folders[i].parent == none && !folders[i].hole)
                order.push_back(i);
        }
        for (std::size_t k = 0; k < order.size(); ++k) {
            for (quint32 s = subfolderStart[order[k]]; s < subfolderStart[order[k] + 1]; ++s)
                order.push_back(subfolders[s]);
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            Folder &folder = folders[*it];
            folder.unique = folder.unique || folder.marked;
            if (folder.parent != none) {
                Folder &parent = folders[folder.parent];
                parent.size += folder.size;
                parent.count += folder.count;
                parent.unique = parent.unique || folder.unique;
            }
        }
    }

    // Lists the files of every folder below and including `tops`: the folders whose files are
    // looked at one by one.
    void listFiles(const std::vector<quint32> &tops)
    {
        std::vector<bool> below(folders.size(), false);
        std::vector<quint32> stack(tops);
        while (!stack.empty()) {
            const quint32 at = stack.back();
            stack.pop_back();
            if (below[at])
                continue;
            below[at] = true;
            for (quint32 s = subfolderStart[at]; s < subfolderStart[at + 1]; ++s)
                stack.push_back(subfolders[s]);
        }
        const auto listed = [&](quint32 file) { return files[file].parent != none && below[files[file].parent]; };
        fileStart.assign(folders.size() + 1, 0);
        for (quint32 i = 0; i < files.size(); ++i) {
            if (listed(i))
                ++fileStart[files[i].parent + 1];
        }
        for (std::size_t i = 0; i < folders.size(); ++i)
            fileStart[i + 1] += fileStart[i];
        fileList.assign(fileStart.back(), none);
        std::vector<quint32> next(fileStart.begin(), fileStart.end() - 1);
        for (quint32 i = 0; i < files.size(); ++i) {
            if (listed(i))
                fileList[next[files[i].parent]++] = i;
        }
    }

    std::string_view nameOf(const Folder &folder) const { return names.view(folder.nameAt, folder.nameLength); }
    std::string_view nameOf(const File &file) const { return names.view(file.nameAt); }

    std::string pathOf(quint32 folder) const
    {
        std::vector<quint32> chain;
        for (quint32 at = folder; at != none; at = folders[at].parent)
            chain.push_back(at);
        std::string path(nameOf(folders[chain.back()]));
        for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
            if (path.back() != '/')
                path += '/';
            path += nameOf(folders[*it]);
        }
        return path;
    }

    std::string filePath(quint32 file) const
    {
        std::string path = pathOf(files[file].parent);
        if (path.back() != '/')
            path += '/';
        path += nameOf(files[file]);
        return path;
    }

    static std::string parentOf(const std::string &path)
    {
        const std::size_t slash = path.rfind('/');
        return slash == 0 ? std::string("/") : path.substr(0, slash);
    }

    QString label(const std::string &folder) const
    {
        for (const auto &[rootLabel, rootPath] : labelled) {
            if (rootPath == "/")
                continue;
            if (folder == rootPath || below(folder, rootPath))
                return rootLabel + QString::fromUtf8(folder.substr(rootPath.size()));
        }
        return FileScanner::readableLocation(QString::fromUtf8(folder), home);
    }

    static std::optional<QDateTime> dateOf(std::optional<qint64> ms)
    {
        return ms ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC)) : std::nullopt;
    }

    // A copy as the page shows it; its dates read now, only for what is in a group.
    DupItem itemAt(const std::string &path) const
    {
        DupItem item;
        item.url = QString::fromUtf8(path);
        item.location = label(parentOf(path));
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            item.modified = dateOf(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000);
            item.created = dateOf(FileMetadata::createdMs(path.c_str()));
        }
        return item;
    }

    // ---- Files

    enum class Known : quint8 { No, Yes, Failed };
    enum class Cloud : quint8 { Unknown, Here, Away };

    // What is learnt of a file that may be compared. Kept only for those, few of all, and found
    // by file; their places are made before the workers fill them.
    struct Looked {
        quint32 file = none;
        Known known = Known::No; // its full digest
        Cloud cloud = Cloud::Unknown;
        Digest digest{};
    };
    void makeRoom(const std::vector<quint32> &list)
    {
        for (const quint32 file : list)
            looked.push_back({file});
        // The first place of a file stays: it may hold what was learnt already.
        std::stable_sort(looked.begin(), looked.end(),
                         [](const Looked &a, const Looked &b) { return a.file < b.file; });
        looked.erase(std::unique(looked.begin(), looked.end(),
                                 [](const Looked &a, const Looked &b) { return a.file == b.file; }),
                     looked.end());
        looked.shrink_to_fit();
    }
    const Looked *find(quint32 file) const
    {
        const auto it =
            std::lower_bound(looked.begin(), looked.end(), file, [](const Looked &a, quint32 b) { return a.file < b; });
        return it != looked.end() && it->file == file ? &*it : nullptr;
    }
    // A file that has its place.
    Looked &look(quint32 file) { return *const_cast<Looked *>(find(file)); }

    // The full digest of a file, read once per scan.
    bool fullOf(quint32 file, Reader &reader)
    {
        if (look(file).known == Known::No) {
            const File &f = files[file];
            const auto digest = fullDigest(reader, filePath(file).c_str(), identityOf(file), f.size);
            if (digest)
                look(file).digest = *digest;
            look(file).known = digest ? Known::Yes : Known::Failed;
        }
        return look(file).known == Known::Yes;
    }

    // Digests `first` and compares `others`, all of one size, with it as it is read: the bytes
    // hashed are the bytes compared, so an equal file gets the digest of exactly what it holds.
    // Absent when `first` cannot be read whole; else which of `others` equal it.
    std::optional<std::vector<bool>> digestComparing(quint32 first, const std::vector<quint32> &others, Reader &reader)
    {
        const qint64 size = files[first].size;
        const OpenFile file = openRecorded(filePath(first).c_str(), identityOf(first), size);
        const int fd = file.get();
        if (fd < 0)
            return std::nullopt;
        std::vector<OpenFile> theirs(others.size());
        for (std::size_t k = 0; k < others.size(); ++k)
            theirs[k] = openRecorded(filePath(others[k]).c_str(), identityOf(others[k]), size);
        // Two reads are held at once, in the worker's one buffer.
        constexpr std::size_t half = fullChunk / 2;
        char *const mine = reader.buffer.get();
        char *const other = mine + half;
        bool read = true;
        for (qint64 offset = 0; read && offset < size; offset += qint64(half)) {
            const auto length = std::size_t(std::min<qint64>(qint64(half), size - offset));
            read = readWhole(reader, fd, offset, length, mine);
            if (!read)
                break;
            reader.sha.add(mine, length);
            for (OpenFile &their : theirs) {
                if (their.valid()
                    && (!readWhole(reader, their.get(), offset, length, other)
                        || std::memcmp(mine, other, length) != 0))
                    their.reset();
            }
        }
        // What was read holds only while no copy changed during the read.
        read = read && endsAt(reader, fd, size) && unchanged(file);
        const Digest digest = reader.sha.finish();
        std::vector<bool> equal(others.size(), false);
        for (std::size_t k = 0; k < others.size(); ++k) {
            if (theirs[k].valid()) {
                equal[k] = read && endsAt(reader, theirs[k].get(), size) && unchanged(theirs[k]);
                theirs[k].reset();
            }
        }
        if (!read)
            return std::nullopt;
        look(first).digest = digest;
        look(first).known = Known::Yes;
        return equal;
    }

    // Full digests of files of one size whose ends agree, in their order. Copies are compared
    // with the first rather than hashed each: a content is hashed once however many copies it
    // has, and only a file that differs is hashed on its own.
    void digestAlike(const std::vector<quint32> &alike, Reader &reader)
    {
        // Files held open at once while they are compared.
        constexpr std::size_t comparedAtOnce = 32;
        std::vector<quint32> pending;
        for (const quint32 file : alike) {
            if (look(file).known == Known::No)
                pending.push_back(file);
        }
        std::size_t at = 0;
        while (pending.size() - at >= 2) {
            const std::size_t end = std::min(pending.size(), at + 1 + comparedAtOnce);
            const quint32 first = pending[at];
            const std::vector<quint32> others(pending.begin() + qsizetype(at + 1), pending.begin() + qsizetype(end));
            const auto equal = digestComparing(first, others, reader);
            if (!equal) {
                look(first).known = Known::Failed;
                ++at;
                continue;
            }
            for (std::size_t k = 0; k < others.size(); ++k) {
                if ((*equal)[k]) {
                    look(others[k]).digest = look(first).digest;
                    look(others[k]).known = Known::Yes;
                } else {
                    fullOf(others[k], reader);
                }
            }
            at = end;
        }
        if (at < pending.size())
            fullOf(pending[at], reader);
    }

    // Marks the iCloud files among `list` that are not here in their current version, asking
    // each file once, and makes their folders unique. Asked only of files that could be compared:
    // each answer costs a look-up by path.
    void findCloudFiles(const std::vector<quint32> &list)
    {
        std::vector<quint32> ask;
        for (const quint32 file : list) {
            if (look(file).cloud == Cloud::Unknown)
                ask.push_back(file);
        }
        parallelFor(ask.size(), workers, readAt, [&](std::size_t i, Reader &) {
            const bool away = FileMetadata::cloudState(filePath(ask[i]).c_str()) == FileMetadata::Cloud::NotCurrent;
            look(ask[i]).cloud = away ? Cloud::Away : Cloud::Here;
        });
        for (const quint32 file : ask) {
            if (look(file).cloud != Cloud::Away)
                continue;
            folders[files[file].parent].marked = true;
            for (quint32 at = files[file].parent; at != none && !folders[at].unique; at = folders[at].parent)
                folders[at].unique = true;
        }
    }

    std::vector<Draft> fileGroups()
    {
        const qint64 floor = std::max<qint64>(minimumBytes, 1);
        std::vector<quint32> candidates;
        for (quint32 i = 0; i < files.size(); ++i) {
            if (files[i].size >= floor)
                candidates.push_back(i);
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [this](quint32 a, quint32 b) { return files[a].size < files[b].size; });
        const auto sizeRuns = [&](const auto &run) {
            for (std::size_t at = 0; at < candidates.size();) {
                std::size_t end = at + 1;
                while (end < candidates.size() && files[candidates[end]].size == files[candidates[at]].size)
                    ++end;
                if (end - at >= 2)
                    run(at, end);
                at = end;
            }
        };
        // Files that are not here count as never recorded: they leave their size groups first.
        std::vector<quint32> shared;
        sizeRuns([&](std::size_t at, std::size_t end) {
            shared.insert(shared.end(), candidates.begin() + qsizetype(at), candidates.begin() + qsizetype(end));
        });
        makeRoom(shared);
        findCloudFiles(shared);
        std::erase_if(candidates, [this](quint32 file) {
            const Looked *seen = find(file);
            return seen && seen->cloud == Cloud::Away;
        });
        std::vector<std::pair<std::size_t, std::size_t>> sizeGroups; // [begin, end) in candidates
        qint64 total = 0;
        sizeRuns([&](std::size_t at, std::size_t end) {
            sizeGroups.push_back({at, end});
            total += qint64(end - at); // all among `shared`, which have their places
        });
        // The biggest work first, so that no thread is left with it at the end.
        std::stable_sort(sizeGroups.begin(), sizeGroups.end(), [&](const auto &a, const auto &b) {
            return files[candidates[a.first]].size * qint64(a.second - a.first)
                   > files[candidates[b.first]].size * qint64(b.second - b.first);
        });

        std::mutex mutex;
        qint64 done = 0;
        std::vector<std::pair<Digest, std::vector<quint32>>> buckets;
        parallelFor(sizeGroups.size(), workers, readAt, [&](std::size_t g, Reader &reader) {
            const auto [begin, end] = sizeGroups[g];
            const qint64 size = files[candidates[begin]].size;
            if (size <= quickPart) {
                // The ends would be the whole file: the full comparison alone tells as much.
                digestAlike(
                    std::vector<quint32>(candidates.begin() + qsizetype(begin), candidates.begin() + qsizetype(end)),
                    reader);
            } else {
                std::vector<std::pair<std::uint64_t, quint32>> ends;
                for (std::size_t i = begin; i < end; ++i) {
                    const File &f = files[candidates[i]];
                    if (const auto key =
                            endsKey(reader, filePath(candidates[i]).c_str(), identityOf(candidates[i]), f.size))
                        ends.push_back({*key, candidates[i]});
                }
                forEachShared(ends, [&](std::size_t i, std::size_t j) {
                    std::vector<quint32> alike;
                    for (std::size_t k = i; k < j; ++k)
                        alike.push_back(ends[k].second);
                    digestAlike(alike, reader);
                });
            }
            std::vector<std::pair<Digest, quint32>> full;
            for (std::size_t i = begin; i < end; ++i) {
                if (look(candidates[i]).known == Known::Yes)
                    full.push_back({look(candidates[i]).digest, candidates[i]});
            }
            std::vector<std::pair<Digest, std::vector<quint32>>> found;
            forEachShared(full, [&](std::size_t i, std::size_t j) {
                std::vector<quint32> copies;
                for (std::size_t k = i; k < j; ++k)
                    copies.push_back(full[k].second);
                found.push_back({full[i].first, std::move(copies)});
            });
            std::lock_guard lock(mutex);
            for (auto &bucket : found)
                buckets.push_back(std::move(bucket));
            done += qint64(end - begin);
            if (progress)
                progress(QStringLiteral("Inhalte werden verglichen … ") + QString::number(done)
                         + QStringLiteral(" von ") + QString::number(total));
        });

        std::vector<Draft> drafts;
        for (auto &[digest, copies] : buckets) {
            std::vector<std::pair<std::string, quint32>> paths;
            for (const quint32 file : copies)
                paths.push_back({filePath(file), file});
            std::stable_sort(paths.begin(), paths.end(), [this](const auto &a, const auto &b) {
                const quint32 wa = folders[files[a.second].parent].walk, wb = folders[files[b.second].parent].walk;
                return wa != wb ? wa < wb : walkOrder(a.first, b.first);
            });
            // One path per file: hard links, and a file met through two roots, are one copy.
            std::unordered_set<Identity, IdentityHash> seen;
            Draft draft;
            for (const auto &[path, file] : paths) {
                if (!seen.insert(identityOf(file)).second)
                    continue;
                const File &f = files[file];
                draft.group.items.push_back(itemAt(path));
                draft.copies.push_back(file);
                if (draft.firstPath.empty()) {
                    draft.firstPath = path;
                    draft.walk = folders[f.parent].walk;
                }
            }
            if (draft.copies.size() < 2)
                continue;
            draft.group.id = QStringLiteral("f") + hex(digest);
            draft.group.name = QString::fromUtf8(nameOf(files[draft.copies.front()]));
            draft.group.size = files[draft.copies.front()].size;
            draft.group.fileCount = 1;
            drafts.push_back(std::move(draft));
        }
        return drafts;
    }

    // ---- Folders

    // Folder digests, of the few folders digested: a place per folder only to find them.
    class FolderDigests
    {
    public:
        explicit FolderDigests(std::size_t folders)
            : at(folders, unknown)
        {}
        Known known(quint32 folder) const
        {
            return at[folder] == unknown ? Known::No : at[folder] == failed ? Known::Failed : Known::Yes;
        }
        const Digest &operator[](quint32 folder) const { return digests[at[folder]]; }
        void set(quint32 folder, const Digest &digest)
        {
            at[folder] = quint32(digests.size());
            digests.push_back(digest);
        }
        void fail(quint32 folder) { at[folder] = failed; }

    private:
        static constexpr quint32 unknown = none, failed = none - 1;
        std::vector<quint32> at;
        std::deque<Digest> digests;
    };

    // Digests of every folder below and including `top`, each made once: children first, without
    // recursion, so that chains thousands of folders deep are no trouble.
    template <typename Line>
    bool digestTree(quint32 top, FolderDigests &digests, Line line)
    {
        std::vector<std::pair<quint32, bool>> stack{{top, false}};
        while (!stack.empty()) {
            auto [at, childrenDone] = stack.back();
            stack.pop_back();
            if (digests.known(at) != Known::No)
                continue;
            if (!childrenDone) {
                stack.push_back({at, true});
                for (quint32 s = subfolderStart[at]; s < subfolderStart[at + 1]; ++s) {
                    if (digests.known(subfolders[s]) == Known::No)
                        stack.push_back({subfolders[s], false});
                }
                continue;
            }
            std::vector<std::string> lines;
            bool failed = folders[at].unique;
            for (quint32 s = subfolderStart[at]; !failed && s < subfolderStart[at + 1]; ++s) {
                const quint32 sub = subfolders[s];
                if (digests.known(sub) != Known::Yes) {
                    failed = true;
                    break;
                }
                std::string text = "d:";
                text += nameOf(folders[sub]);
                text += ':';
                text += hex(digests[sub]).toStdString();
                lines.push_back(std::move(text));
            }
            for (quint32 f = fileStart[at]; !failed && f < fileStart[at + 1]; ++f) {
                std::optional<std::string> text = line(fileList[f]);
                if (!text)
                    failed = true;
                else
                    lines.push_back(std::move(*text));
            }
            if (failed) {
                digests.fail(at);
                continue;
            }
            digests.set(at, digestOfLines(lines));
        }
        return digests.known(top) == Known::Yes;
    }

    std::vector<Draft> folderGroups()
    {
        const qint64 floor = std::max<qint64>(minimumBytes, 1);
        // Equal shapes have equal totals: only folders whose totals meet another's are shaped.
        std::vector<quint32> candidates;
        for (quint32 i = 0; i < folders.size(); ++i) {
            const Folder &folder = folders[i];
            if (!folder.rootPath && !folder.unique && folder.count > 0 && folder.size >= floor)
                candidates.push_back(i);
        }
        std::stable_sort(candidates.begin(), candidates.end(), [this](quint32 a, quint32 b) {
            return std::pair(folders[a].size, folders[a].count) < std::pair(folders[b].size, folders[b].count);
        });
        const auto totals = [&](quint32 i) { return std::pair(folders[i].size, folders[i].count); };
        std::vector<quint32> shared;
        for (std::size_t at = 0; at < candidates.size();) {
            std::size_t end = at + 1;
            while (end < candidates.size() && totals(candidates[end]) == totals(candidates[at]))
                ++end;
            if (end - at >= 2)
                shared.insert(shared.end(), candidates.begin() + qsizetype(at), candidates.begin() + qsizetype(end));
            at = end;
        }
        listFiles(shared);
        auto shapes = std::make_unique<FolderDigests>(folders.size());
        std::vector<std::pair<Digest, quint32>> shaped;
        const auto shapeLine = [this](quint32 file) -> std::optional<std::string> {
            std::string text = "f:";
            text += nameOf(files[file]);
            text += ':';
            text += std::to_string(files[file].size);
            return text;
        };
        for (const quint32 folder : shared) {
            if (digestTree(folder, *shapes, shapeLine))
                shaped.push_back({(*shapes)[folder], folder});
        }
        // Shape groups in the order their first folders were met, so that results repeat.
        std::vector<std::pair<std::string, quint32>> ordered;
        for (const auto &[shape, folder] : shaped)
            ordered.push_back({pathOf(folder), folder});
        std::sort(ordered.begin(), ordered.end(), [this](const auto &a, const auto &b) {
            const quint32 wa = folders[a.second].walk, wb = folders[b.second].walk;
            return wa != wb ? wa < wb : walkOrder(a.first, b.first);
        });
        std::unordered_map<std::string, std::size_t> groupOf; // shape digest → shape group
        std::vector<std::vector<std::pair<std::string, quint32>>> shapeGroups;
        for (auto &entry : ordered) {
            const Digest &shape = (*shapes)[entry.second];
            const std::string key(reinterpret_cast<const char *>(shape.data()), shape.size());
            const auto [it, added] = groupOf.try_emplace(key, shapeGroups.size());
            if (added)
                shapeGroups.emplace_back();
            shapeGroups[it->second].push_back(std::move(entry));
        }
        std::erase_if(shapeGroups, [](const auto &group) { return group.size() < 2; });
        // The shapes are grouped: their room goes to the contents' digests below.
        shapes.reset();
        decltype(groupOf)().swap(groupOf);

        // Every file below a folder of a shape group.
        const auto filesBelow = [&] {
            std::vector<bool> gathered(folders.size(), false);
            std::vector<quint32> below;
            for (const auto &group : shapeGroups) {
                for (const auto &[path, top] : group) {
                    std::vector<quint32> stack{top};
                    while (!stack.empty()) {
                        const quint32 at = stack.back();
                        stack.pop_back();
                        if (gathered[at])
                            continue;
                        gathered[at] = true;
                        for (quint32 f = fileStart[at]; f < fileStart[at + 1]; ++f)
                            below.push_back(fileList[f]);
                        for (quint32 s = subfolderStart[at]; s < subfolderStart[at + 1]; ++s)
                            stack.push_back(subfolders[s]);
                    }
                }
            }
            return below;
        };
        // A folder holding a file that is not here is unique, and so is every folder above it:
        // such folders leave their shape groups before these are counted.
        {
            const std::vector<quint32> compared = filesBelow();
            makeRoom(compared);
            findCloudFiles(compared);
        }
        for (auto &group : shapeGroups)
            std::erase_if(group, [this](const auto &entry) { return folders[entry.second].unique; });
        std::erase_if(shapeGroups, [](const auto &group) { return group.size() < 2; });

        // Read once, in parallel.
        std::vector<quint32> toRead = filesBelow();
        std::erase_if(toRead, [this](quint32 file) { return look(file).known != Known::No; });
        parallelFor(toRead.size(), workers, readAt, [&](std::size_t i, Reader &reader) { fullOf(toRead[i], reader); });

        FolderDigests contents(folders.size());
        const auto contentLine = [this](quint32 file) -> std::optional<std::string> {
            if (look(file).known != Known::Yes)
                return std::nullopt;
            std::string text = "f:";
            text += nameOf(files[file]);
            text += ':';
            text += hex(look(file).digest).toStdString();
            return text;
        };
        std::vector<Draft> drafts;
        for (std::size_t g = 0; g < shapeGroups.size(); ++g) {
            if (progress)
                progress(QStringLiteral("Ordner werden verglichen … ") + QString::number(g + 1)
                         + QStringLiteral(" von ") + QString::number(shapeGroups.size()));
            std::vector<std::pair<Digest, std::size_t>> byContent;
            for (std::size_t i = 0; i < shapeGroups[g].size(); ++i) {
                if (digestTree(shapeGroups[g][i].second, contents, contentLine))
                    byContent.push_back({contents[shapeGroups[g][i].second], i});
            }
            forEachShared(byContent, [&](std::size_t i, std::size_t j) {
                std::vector<std::size_t> members;
                for (std::size_t k = i; k < j; ++k)
                    members.push_back(byContent[k].second);
                std::sort(members.begin(), members.end());
                if (auto draft = folderDraft(byContent[i].first, shapeGroups[g], members))
                    drafts.push_back(std::move(*draft));
            });
        }
        return drafts;
    }

    std::optional<Draft> folderDraft(const Digest &digest, const std::vector<std::pair<std::string, quint32>> &group,
                                     const std::vector<std::size_t> &members)
    {
        Draft draft;
        // One path per folder: a folder met under two roots is one copy.
        std::unordered_set<Identity, IdentityHash> seen;
        for (const std::size_t m : members) {
            const auto &[path, folder] = group[m];
            if (!seen.insert(folders[folder].identity).second)
                continue;
            draft.group.items.push_back(itemAt(path));
            draft.copies.push_back(folder);
            if (draft.firstPath.empty()) {
                draft.firstPath = path;
                draft.walk = folders[folder].walk;
            }
        }
        if (draft.copies.size() < 2)
            return std::nullopt;
        const Folder &first = folders[draft.copies.front()];
        draft.group.id = QStringLiteral("d") + hex(digest);
        draft.group.isFolder = true;
        draft.group.size = first.size;
        draft.group.fileCount = first.count;
        for (const quint32 folder : draft.copies) {
            const QString name = QString::fromUtf8(nameOf(folders[folder]));
            if (draft.group.name.isEmpty() || name.size() < draft.group.name.size())
                draft.group.name = name;
        }
        return draft;
    }

    // ---- Nesting and order

    void sortByWasted(std::vector<Draft> &drafts) const
    {
        std::stable_sort(drafts.begin(), drafts.end(), [](const Draft &a, const Draft &b) {
            if (a.group.wasted() != b.group.wasted())
                return a.group.wasted() > b.group.wasted();
            return a.walk != b.walk ? a.walk < b.walk : walkOrder(a.firstPath, b.firstPath);
        });
    }

    // Drops folder groups whose every copy lies inside a kept folder copy, then file groups whose
    // every copy does; a copy's ancestors are looked up by their identity, one step at a time.
    void prune(std::vector<Draft> &fileDrafts, std::vector<Draft> &folderDrafts)
    {
        sortByWasted(folderDrafts);
        std::unordered_set<Identity, IdentityHash> kept;
        const auto inside = [&](quint32 folder) {
            for (quint32 at = folder; at != none; at = folders[at].parent) {
                if (kept.contains(folders[at].identity))
                    return true;
            }
            return false;
        };
        std::vector<Draft> keptFolders;
        for (Draft &draft : folderDrafts) {
            const bool nested = std::all_of(draft.copies.begin(), draft.copies.end(), [&](quint32 folder) {
                return folders[folder].parent != none && inside(folders[folder].parent);
            });
            if (nested)
                continue;
            for (const quint32 folder : draft.copies)
                kept.insert(folders[folder].identity);
            keptFolders.push_back(std::move(draft));
        }
        folderDrafts = std::move(keptFolders);
        std::erase_if(fileDrafts, [&](const Draft &draft) {
            return std::all_of(draft.copies.begin(), draft.copies.end(),
                               [&](quint32 file) { return inside(files[file].parent); });
        });
        sortByWasted(fileDrafts);
    }

    const QList<Root> &roots;
    const qint64 minimumBytes;
    const Progress &progress;
    const Options &options;
    const QString home;
    const FileScanner::ExcludedLocations excluded;
    const std::shared_ptr<const Packages::Rule> packages; // read once, at the start of the scan
    const int workers;
    const ReadAt readAt;

    std::vector<std::pair<QString, std::string>> labelled; // every root's label and standardized path
    std::vector<std::string> walked;                       // real paths of the roots walked
    std::vector<WorkerState> states;
    Counter counter;

    Names names;
    Records<Folder> folders;
    Records<File> files;
    std::mutex deviceMutex;
    std::unordered_map<quint32, std::uint64_t> otherDevices; // by file
    std::vector<quint32> subfolderStart, subfolders, fileStart, fileList;
    std::vector<Looked> looked; // by file
};

// ---- Proof at the moment of acting

// Folders deeper than this below a copy are not read again: the copy is then not proven.
constexpr int deepestProof = 256;

bool sameFolderState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_ctim.tv_sec == b.st_ctim.tv_sec
           && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The names in the folder open as `fd`, as they are now; none when it cannot be listed whole.
std::optional<std::vector<std::string>> namesIn(int fd)
{
    Fd copy(::dup(fd));
    if (!copy.valid())
        return std::nullopt;
    DIR *listing = ::fdopendir(copy.get());
    if (!listing)
        return std::nullopt;
    copy.release();
    ::rewinddir(listing);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const struct dirent *entry = ::readdir(listing);
        if (!entry)
            break;
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const bool whole = errno == 0;
    ::closedir(listing);
    return whole ? std::optional(std::move(names)) : std::nullopt;
}

std::int64_t nanoseconds(const struct timespec &time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

Proven::Entry entryOf(QByteArray relative, const struct stat &info)
{
    return {std::move(relative),       std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), qint64(info.st_size),
            nanoseconds(info.st_ctim), nanoseconds(info.st_mtim),  S_ISDIR(info.st_mode)};
}

bool sameEntry(const Proven::Entry &entry, const struct stat &now)
{
    const Proven::Entry current = entryOf({}, now);
    return entry.device == current.device && entry.inode == current.inode && entry.size == current.size
           && entry.changed == current.changed && entry.modified == current.modified && entry.folder == current.folder;
}

// Where a proof notes what it read: the copy's path and the entries so far.
struct ProofNotes {
    std::size_t rootLength = 0;
    std::vector<Proven::Entry> entries;
    void note(const std::string &path, const struct stat &info)
    {
        entries.push_back(entryOf(QByteArray::fromStdString(path.substr(std::min(rootLength, path.size()))), info));
    }
};

// The content digest of the folder open as `fd` (at `path`), made as the search makes it: every
// entry it would compare, and none that would have made the folder the same as no other (a hidden
// entry, a package, a link, a name that is not UTF-8, an iCloud file that is not here). Each file
// and folder must be unchanged from before its reading to after it; each is noted as it was read.
std::optional<Digest> folderDigest(Reader &reader, int fd, std::string &path, int depth, ProofNotes &notes)
{
    struct stat before {};
    if (depth > deepestProof || ::fstat(fd, &before) != 0)
        return std::nullopt;
    notes.note(path, before);
    const auto names = namesIn(fd);
    if (!names)
        return std::nullopt;
    std::vector<std::string> lines;
    for (const std::string &name : *names) {
        if (!FileWalk::isValidName(name))
            return std::nullopt;
        if (name.front() == '.') {
            if (name == ".DS_Store")
                continue;
            return std::nullopt;
        }
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        const std::size_t length = path.size();
        if (path.back() != '/')
            path += '/';
        path += name;
        std::optional<Digest> digest;
        std::string line;
        if (S_ISDIR(info.st_mode) && !Packages::isPackageName(name) && !Packages::hasBundleShape(fd, name.c_str())) {
            const Fd folder(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            struct stat opened {};
            if (folder.valid() && ::fstat(folder.get(), &opened) == 0 && opened.st_ino == info.st_ino
                && opened.st_dev == info.st_dev)
                digest = folderDigest(reader, folder.get(), path, depth + 1, notes);
            line = "d:";
        } else if (S_ISREG(info.st_mode) && FileMetadata::cloudState(path.c_str()) != FileMetadata::Cloud::NotCurrent) {
            const OpenFile file = openFile(fd, name.c_str());
            if (file.valid() && file.info.st_ino == info.st_ino && file.info.st_dev == info.st_dev) {
                digest = digestOpen(reader, file);
                notes.note(path, file.info);
            }
            line = "f:";
        }
        path.resize(length);
        if (!digest)
            return std::nullopt;
        line += name;
        line += ':';
        line += hex(*digest).toStdString();
        lines.push_back(std::move(line));
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0 || !sameFolderState(before, after))
        return std::nullopt;
    return digestOfLines(lines);
}

std::optional<QString> digestText(const QString &path, bool quick)
{
    const QByteArray bytes = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(bytes.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    Reader reader(&::pread);
    const Identity identity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
    const auto digest = quick ? quickDigest(reader, bytes.constData(), identity, qint64(info.st_size))
                              : fullDigest(reader, bytes.constData(), identity, qint64(info.st_size));
    return digest ? std::optional<QString>(hex(*digest)) : std::nullopt;
}

} // namespace

QList<Root> defaultFolders()
{
    const QString home = FileScanner::home();
    return {{QStringLiteral("Schreibtisch"), home + QStringLiteral("/Desktop")},
            {QStringLiteral("Dokumente"), home + QStringLiteral("/Documents")},
            {QStringLiteral("Downloads"), home + QStringLiteral("/Downloads")},
            {QStringLiteral("Bilder"), home + QStringLiteral("/Pictures")},
            {QStringLiteral("Filme"), home + QStringLiteral("/Movies")},
            {QStringLiteral("Musik"), home + QStringLiteral("/Music")}};
}

Result scan(const QList<Root> &roots, qint64 minimumBytes, const Progress &progress, const Options &options)
{
    return Scan(roots, minimumBytes, progress, options).run();
}

std::optional<QString> quickHash(const QString &path) { return digestText(path, true); }

std::optional<QString> hash(const QString &path) { return digestText(path, false); }

bool holdsContent(const QString &path, const QString &groupId, FileManager::Identity *found, ReadAt readAt,
                  Proven *proven)
{
    const bool folder = groupId.startsWith(u'd');
    if (!folder && !groupId.startsWith(u'f'))
        return false;
    const QByteArray native = QFile::encodeName(path);
    Reader reader(readAt ? readAt : &::pread);
    std::optional<Digest> digest;
    struct stat info {};
    ProofNotes notes;
    if (folder) {
        const Fd fd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
            return false;
        std::string walked = native.toStdString();
        notes.rootLength = walked.size();
        digest = folderDigest(reader, fd.get(), walked, 0, notes);
    } else {
        if (FileMetadata::cloudState(native.constData()) == FileMetadata::Cloud::NotCurrent)
            return false;
        const OpenFile file = openFile(AT_FDCWD, native.constData());
        if (!file.valid())
            return false;
        info = file.info;
        digest = digestOpen(reader, file);
        notes.entries.push_back(entryOf({}, info));
    }
    if (found)
        *found = {folder ? FileManager::Identity::Kind::Folder : FileManager::Identity::Kind::File,
                  std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
    if (!digest || groupId.mid(1) != hex(*digest))
        return false;
    Proven read{std::move(notes.entries)};
    // A folder's parts were each unchanged while read; what was read first must still be so now.
    if (folder && !stillAsProven(path, read))
        return false;
    if (proven)
        *proven = std::move(read);
    return true;
}

bool stillAsProven(const QString &path, const Proven &proven)
{
    if (proven.entries.empty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !sameEntry(proven.entries.front(), info))
        return false;
    if (!S_ISDIR(info.st_mode))
        return proven.entries.size() == 1;
    const Fd root(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!root.valid() || ::fstat(root.get(), &info) != 0 || !sameEntry(proven.entries.front(), info))
        return false;
    // Every entry below lies in a folder noted before it, with the same state: a link put in a
    // folder's place would have changed the state of the folder that holds it.
    for (std::size_t k = 1; k < proven.entries.size(); ++k) {
        const Proven::Entry &entry = proven.entries[k];
        const QByteArray relative = entry.relative.startsWith('/') ? entry.relative.mid(1) : entry.relative;
        if (relative.isEmpty() || ::fstatat(root.get(), relative.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || !sameEntry(entry, info))
            return false;
    }
    return true;
}

} // namespace DuplicateScanner
