/*
 * Measures the allocated bytes below a set of root folders and answers questions about them from
 * the finished tree. analyze() gives each root a RootWalk, whose workers collect nodes, names and
 * files in a WorkerState of their own and share just the atomic sums. finish() then flattens these
 * into one Tree and adds the sums up from the deepest level. sortLists() runs once after the last
 * root and builds the lists that find(), level() and children() depend on. A Level shares
 * ownership of the Tree with its Result, so it can be read after the Result is gone.
 */
#include "DiskAnalyzer.h"

#include "ByteText.h"
#include "Edition.h"
#include "FileManager.h"
#include "FileWalk.h"
#include "Packages.h"
#include "StorageInfo.h"
#include "UserHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace DiskAnalyzer {

namespace {

// Marks a missing node or parent; no real node may get this index.
constexpr quint32 none = std::numeric_limits<quint32>::max();
constexpr qint64 filesPerProgress = 20'000;
// Workers add their counts to the shared ones in batches; a divisor of filesPerProgress, so that
// one worker reports exactly at every multiple.
constexpr qint64 filesPerBatch = 250;

// Ends the path of the row that stands for a folder's small files. The leading control byte keeps
// it apart from ordinary names, and as find() follows folders alone, the path leads to no node.
const char lumpComponent[] = "\x01klein";

std::string_view bytesOf(const QByteArray &bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

// Relative paths are resolved against the current directory. The cleaning works on the text alone:
// it removes "..", doubled and trailing slashes but follows no links.
QString standardized(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace

// The tree after the walk: one array of nodes (roots and folders down to rememberDepth), the large
// files, one pool of names, and each node's list as a range of `items`, sorted.
class Tree
{
public:
    // After finish(), bytes holds everything below the folder, and lumpBytes is a part of it, not
    // an addition. The name is a range of the tree's `names`; a root's is empty, as its path is
    // kept in RootNode.
    struct Node {
        qint64 bytes = 0;
        qint64 lumpBytes = 0;
        qint64 lumpCount = 0;
        quint32 parent = none;
        quint32 nameAt = 0;
        quint32 nameLength = 0;
        quint32 first = 0; // the node's list: items[first, first + count)
        quint32 count = 0;
        quint8 depth = 0;
        bool package = false;
    };
    struct File {
        qint64 bytes = 0;
        quint32 parent = 0;
        quint32 nameAt = 0;
        quint32 nameLength = 0;
    };
    enum class ItemKind : quint8 { Folder, File, Lump };
    struct Item {
        quint32 index; // of a node, of a file, or the listing node itself for its small files
        ItemKind kind;
    };
    struct RootNode {
        QString path;
        QByteArray pathBytes;
        quint32 node;
    };

    // Nodes, files and items refer to one another by index, so the vectors may grow while the tree
    // is built without breaking a link.
    std::vector<Node> nodes;
    std::vector<File> files;
    std::string names;
    std::vector<Item> items;
    std::vector<RootNode> roots;

    std::string_view nameOf(const Node &node) const
    {
        return std::string_view(names).substr(node.nameAt, node.nameLength);
    }
    std::string_view nameOf(const File &file) const
    {
        return std::string_view(names).substr(file.nameAt, file.nameLength);
    }

    // A lump has no record of its own: its index is the node that lists it, so the size comes from
    // that node's lumpBytes and not from its bytes.
    qint64 sizeOf(const Item &item) const
    {
        switch (item.kind) {
        case ItemKind::Folder:
            return nodes[item.index].bytes;
        case ItemKind::File:
            return files[item.index].bytes;
        case ItemKind::Lump:
            return nodes[item.index].lumpBytes;
        }
        return 0;
    }

    std::string_view nameOf(const Item &item) const
    {
        switch (item.kind) {
        case ItemKind::Folder:
            return nameOf(nodes[item.index]);
        case ItemKind::File:
            return nameOf(files[item.index]);
        case ItemKind::Lump:
            return lumpComponent;
        }
        return {};
    }

    // The node of a root or of a remembered folder with a size above 0; none otherwise.
    quint32 find(const QString &path) const
    {
        // The comparison runs on encoded bytes, as the walk delivers names, so that no component
        // has to be decoded. The byte after the root's path must be a slash: the root /Users/a
        // does not take /Users/ab. A root that ends with a slash itself, such as "/", needs no
        // such check.
        const QByteArray wanted = QFile::encodeName(QDir::cleanPath(path));
        const RootNode *best = nullptr;
        for (const RootNode &root : roots) {
            const qsizetype length = root.pathBytes.size();
            const bool inside =
                wanted == root.pathBytes
                || (wanted.startsWith(root.pathBytes) && (root.pathBytes.endsWith('/') || wanted.at(length) == '/'));
            // The longest matching root wins, so a path below a root that lies inside another root
            // is looked up in the inner one.
            if (inside && (!best || length > best->pathBytes.size()))
                best = &root;
        }
        if (!best)
            return none;
        quint32 at = best->node;
        // For the root /Applications and the path /Applications/Tools/X, "/Tools/X" is left, and
        // the loop steps through Tools and then X.
        std::string_view rest = bytesOf(wanted).substr(std::size_t(best->pathBytes.size()));
        while (!rest.empty()) {
            while (!rest.empty() && rest.front() == '/')
                rest.remove_prefix(1);
            // The last component has no slash after it; find() then returns npos and the minimum
            // cuts it to the remaining length.
            const std::size_t end = std::min(rest.find('/'), rest.size());
            const std::string_view component = rest.substr(0, end);
            rest.remove_prefix(end);
            if (component.empty())
                break;
            const Node &node = nodes[at];
            quint32 next = none;
            // The list holds folders above 0 bytes only, which is why an empty one is not found
            // here. Before sortLists() has run, count is 0 and nothing below a root can be found.
            for (quint32 i = node.first; i < node.first + node.count; ++i) {
                if (items[i].kind == ItemKind::Folder && nameOf(nodes[items[i].index]) == component) {
                    next = items[i].index;
                    break;
                }
            }
            if (next == none)
                return none;
            at = next;
        }
        return at;
    }
};

namespace {

// A folder node while the walk runs. Workers add to any node, so the sums are atomic; each
// worker first sums a folder's files itself and adds once per run of them.
struct WalkNode {
    // The address of a node is handed down through the walk as a number, so a node must stay where
    // it is until finish() has copied it.
    const WalkNode *parent = nullptr;
    std::atomic<qint64> bytes{0};
    std::atomic<qint64> lumpBytes{0};
    std::atomic<qint64> lumpCount{0};
    quint32 nameAt = 0;
    quint32 nameLength = 0;
    quint32 index = none; // in the finished tree
    quint8 depth = 0;
    bool package = false;
};

// nameAt counts within the pool of the worker that saw the file, until finish() adds that pool's
// place in the common one.
struct WalkFile {
    const WalkNode *parent;
    quint32 nameAt;
    quint32 nameLength;
    qint64 bytes;
};

struct Shared {
    std::atomic<qint64> files{0};
    std::atomic<qint64> bytes{0};
    std::mutex progressMutex;
};

// The alignment gives each worker cache lines of its own, so that counting in one does not slow
// down its neighbours.
struct alignas(64) WorkerState {
    std::deque<WalkNode> nodes; // a deque: nodes never move, other workers hold their addresses
    std::string names;
    std::vector<WalkFile> files;

    WalkNode *current = nullptr; // the folder whose files are being summed
    qint64 bytes = 0;
    qint64 lumpBytes = 0;
    qint64 lumpCount = 0;

    qint64 batchFiles = 0;
    qint64 batchBytes = 0;

    // Adds the running sums to their folder and starts afresh. Relaxed order is enough, since
    // additions give the same total in whatever order they arrive. It must also run after the
    // walk, or each worker's last folder would lack its files.
    void flushSums()
    {
        if (current) {
            current->bytes.fetch_add(bytes, std::memory_order_relaxed);
            current->lumpBytes.fetch_add(lumpBytes, std::memory_order_relaxed);
            current->lumpCount.fetch_add(lumpCount, std::memory_order_relaxed);
        }
        current = nullptr;
        bytes = lumpBytes = lumpCount = 0;
    }

    quint32 addName(std::string_view name)
    {
        const auto at = quint32(names.size());
        names.append(name);
        return at;
    }
};

// Serves one root and one pass: run(), which may be left out, then finish(), which empties the
// worker states. The progress callback is kept by reference and must outlive the object.
class RootWalk
{
public:
    RootWalk(const QString &label, const QByteArray &rootPath, const QString &home, const Progress &progress,
             int workers, const std::atomic<bool> *cancel, const std::shared_ptr<const Packages::Rule> &packages)
        : label(label),
          rootPath(rootPath),
          progress(progress),
          cloud{QFile::encodeName(home + QStringLiteral("/Library/CloudStorage")),
                QFile::encodeName(home + QStringLiteral("/Library/Mobile Documents"))}
    {
        options.workers = workers;
        options.cancel = cancel;
        options.packages = packages;
        // The walk's worker number is the index into states, so the size must come from the same
        // options that run() passes on.
        states = std::vector<WorkerState>(std::size_t(FileWalk::workerCount(options)));
    }

    void run()
    {
        FileWalk::walkParallel(QFile::decodeName(rootPath), options,
                               [this](const FileWalk::Entry &entry, int worker, bool &) {
                                   return visit(entry, states[std::size_t(worker)]);
                               });
        for (WorkerState &state : states)
            state.flushSums();
    }

    // Moves the walk's nodes and files into `tree` with their sums made bottom-up; returns the
    // root's node.
    quint32 finish(Tree &tree)
    {
        // Numbers the nodes first and copies them afterwards in the same order, so that a parent's
        // index is known even when another worker holds it. With 10 nodes already in the tree the
        // root becomes 10, a first worker's three nodes 11 to 13, and the next worker starts at
        // 14.
        const auto rootIndex = quint32(tree.nodes.size());
        root.index = rootIndex;
        quint32 next = rootIndex + 1;
        for (WorkerState &state : states) {
            for (WalkNode &node : state.nodes)
                node.index = next++;
        }
        tree.nodes.reserve(next);
        tree.nodes.push_back(plain(root, 0));
        for (WorkerState &state : states) {
            // The worker's names are appended as one block, so an offset of 40 in its pool becomes
            // nameBase + 40. The base must be read before appending.
            const auto nameBase = quint32(tree.names.size());
            tree.names += state.names;
            for (const WalkNode &node : state.nodes)
                tree.nodes.push_back(plain(node, nameBase));
            for (const WalkFile &file : state.files)
                tree.files.push_back({file.bytes, file.parent->index, file.nameAt + nameBase, file.nameLength});
        }
        // Only now: nodes and files point at nodes of other workers.
        states.clear();
        // Children are deeper than their parents: summing level by level from the deepest adds
        // every folder's finished sum to its parent.
        for (int depth = rememberDepth; depth > 0; --depth) {
            // Starting after this root leaves the finished sums of earlier roots alone. A folder
            // of 5 bytes at depth 2 below one with 10 at depth 1 makes that one 15 before it is
            // added to the root.
            for (quint32 i = rootIndex + 1; i < tree.nodes.size(); ++i) {
                const Tree::Node &node = tree.nodes[i];
                if (node.depth == depth)
                    tree.nodes[node.parent].bytes += node.bytes;
            }
        }
        return rootIndex;
    }

private:
    static Tree::Node plain(const WalkNode &node, quint32 nameBase)
    {
        Tree::Node plain;
        plain.bytes = node.bytes.load(std::memory_order_relaxed);
        plain.lumpBytes = node.lumpBytes.load(std::memory_order_relaxed);
        plain.lumpCount = node.lumpCount.load(std::memory_order_relaxed);
        // Needs the parent's final index, so finish() must have numbered the nodes before this is
        // called.
        plain.parent = node.parent ? node.parent->index : none;
        plain.nameAt = node.nameAt + nameBase;
        plain.nameLength = node.nameLength;
        plain.depth = node.depth;
        plain.package = node.package;
        return plain;
    }

    bool isCloud(std::string_view path) const
    {
        return std::any_of(std::begin(cloud), std::end(cloud),
                           [path](const QByteArray &folder) { return path == bytesOf(folder); });
    }

    FileWalk::Step visit(const FileWalk::Entry &entry, WorkerState &state)
    {
        // fromFolder brings back the address that this method stored in handDown for the enclosing
        // folder; 0 means that the entry lies directly in the root.
        auto *parent = entry.fromFolder ? reinterpret_cast<WalkNode *>(entry.fromFolder) : &root;
        // Anything below a cloud folder is never reached, so its own path is all there is to check.
        if ((entry.name == "CloudStorage" || entry.name == "Mobile Documents") && isCloud(entry.path))
            return FileWalk::Step::SkipDescendants;
        if (entry.kind == FileWalk::Kind::Folder) {
            if (parent->depth < rememberDepth) {
                // The new node goes into this worker's own deque and needs no lock, though other
                // workers may later add to its sums through the address handed down.
                WalkNode &node = state.nodes.emplace_back();
                node.parent = parent;
                node.nameAt = state.addName(entry.name);
                node.nameLength = quint32(entry.name.size());
                node.depth = quint8(parent->depth + 1);
                node.package = entry.isPackage;
                entry.handDown = reinterpret_cast<std::uint64_t>(&node);
            } else {
                // Deeper folders add to their ancestor at the deepest remembered level.
                entry.handDown = reinterpret_cast<std::uint64_t>(parent);
            }
            return FileWalk::Step::Continue;
        }
        if (entry.kind != FileWalk::Kind::Regular)
            return FileWalk::Step::Continue; // links add nothing and are never followed
        // Files of one folder mostly arrive together, so the shared atomics are touched when the
        // folder changes and not for each file.
        if (state.current != parent) {
            state.flushSums();
            state.current = parent;
        }
        state.bytes += entry.allocated;
        // Files in a folder at the deepest remembered level, or below it, count in its bytes but
        // are not listed, so that folder shows a size and has no list.
        if (parent->depth < rememberDepth) {
            // A file of exactly smallFileLimit is listed by itself; smaller ones are merged into
            // the folder's lump.
            if (entry.allocated >= smallFileLimit) {
                state.files.push_back({parent, state.addName(entry.name), quint32(entry.name.size()), entry.allocated});
            } else {
                ++state.lumpCount;
                state.lumpBytes += entry.allocated;
            }
        }
        ++state.batchFiles;
        state.batchBytes += entry.allocated;
        // A rest of fewer than filesPerBatch files is not reported. That affects the progress text
        // alone, as the folder sums go through flushSums().
        if (state.batchFiles == filesPerBatch)
            report(state);
        return FileWalk::Step::Continue;
    }

    void report(WorkerState &state)
    {
        shared.bytes.fetch_add(state.batchBytes, std::memory_order_relaxed);
        // fetch_add returns the count before the addition, so exactly one worker sees a multiple
        // being crossed: 19,750 to 20,000 turns 0 into 1 and reports, while 20,000 to 20,250 stays
        // at 1 and does not.
        const qint64 before = shared.files.fetch_add(state.batchFiles, std::memory_order_relaxed);
        const qint64 after = before + state.batchFiles;
        state.batchFiles = state.batchBytes = 0;
        if (!progress || after / filesPerProgress == before / filesPerProgress)
            return;
        // Read under the lock, the figure only grows from one text to the next.
        std::lock_guard lock(shared.progressMutex);
        progress(measuringText(label, shared.bytes.load(std::memory_order_relaxed)));
    }

    const QString label;
    const QByteArray rootPath;
    const Progress &progress;
    const QByteArray cloud[2];
    FileWalk::Options options;
    WalkNode root;
    std::vector<WorkerState> states;
    Shared shared;
};

// Lays the lists of all nodes one after another in `items`: it counts the places for each node,
// turns the counts into start positions, fills the ranges and sorts each by itself. Folders and
// files without bytes are not listed.
void sortLists(Tree &tree)
{
    std::vector<quint32> counts(tree.nodes.size(), 0);
    for (const Tree::Node &node : tree.nodes) {
        if (node.parent != none && node.bytes > 0)
            ++counts[node.parent];
        // The node's position in the array is its index; a lump belongs to the list of the node
        // itself, not to its parent's.
        if (node.lumpBytes > 0)
            ++counts[std::size_t(&node - tree.nodes.data())];
    }
    for (const Tree::File &file : tree.files)
        ++counts[file.parent];
    quint32 at = 0;
    // Counts of 2, 0 and 3 give the starts 0, 2 and 2, and 5 places in all.
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        tree.nodes[i].first = at;
        at += counts[i];
    }
    tree.items.resize(at);
    std::vector<quint32> filled(tree.nodes.size(), 0);
    const auto put = [&](quint32 owner, Tree::Item item) {
        tree.items[tree.nodes[owner].first + filled[owner]++] = item;
    };
    for (quint32 i = 0; i < tree.nodes.size(); ++i) {
        const Tree::Node &node = tree.nodes[i];
        if (node.parent != none && node.bytes > 0)
            put(node.parent, {i, Tree::ItemKind::Folder});
        if (node.lumpBytes > 0)
            put(i, {i, Tree::ItemKind::Lump});
    }
    for (quint32 i = 0; i < tree.files.size(); ++i) {
        if (tree.files[i].bytes > 0)
            put(tree.files[i].parent, {i, Tree::ItemKind::File});
    }
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        Tree::Node &node = tree.nodes[i];
        // The length is what was really filled in: files are counted above whatever their size,
        // but those of 0 bytes are not put in.
        node.count = filled[i];
        // Largest first, and equal sizes by the bytes of their names, so the order does not depend
        // on which worker found what: b with 500, c with 900 and a with 500 become c, a, b.
        std::sort(tree.items.begin() + node.first, tree.items.begin() + node.first + node.count,
                  [&tree](const Tree::Item &a, const Tree::Item &b) {
                      const qint64 x = tree.sizeOf(a), y = tree.sizeOf(b);
                      return x != y ? x > y : tree.nameOf(a) < tree.nameOf(b);
                  });
    }
}

// A folder that already ends with a slash, as "/" does, gets no second one.
QString childPath(const QString &folder, std::string_view name)
{
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    path += QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
    return path;
}

bool isFolder(const QString &path)
{
    // lstat does not follow a link, so a link to a folder is no folder here and analyze() passes
    // over it as a root.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// 0 also stands for a path that is not in the tree, so it does not tell an unknown folder from an
// empty one.
qint64 Result::size(const QString &path) const
{
    if (!tree)
        return 0;
    const quint32 node = tree->find(path);
    return node == none ? 0 : tree->nodes[node].bytes;
}

// An unknown path gives an empty level without a tree. Otherwise the level takes the node's range,
// and its entries are built one at a time as they are asked for.
Level Result::level(const QString &path) const
{
    Level level;
    if (!tree)
        return level;
    const quint32 at = tree->find(path);
    if (at == none)
        return level;
    const Tree::Node &node = tree->nodes[at];
    level.tree = tree;
    level.folder = QDir::cleanPath(path);
    level.first = node.first;
    level.count = node.count;
    level.lumpCount = node.lumpCount;
    return level;
}

// i must lie below size(), as it is not checked here. Paths are put together from the level's
// folder and the stored name, so no full path is kept per item.
DiskEntry Level::entry(qsizetype i) const
{
    const Tree::Item &item = tree->items[first + quint32(i)];
    DiskEntry entry;
    switch (item.kind) {
    case Tree::ItemKind::Folder: {
        const Tree::Node &child = tree->nodes[item.index];
        entry.path = childPath(folder, tree->nameOf(child));
        entry.name = FileManager::displayName(entry.path);
        entry.size = child.bytes;
        entry.isFolder = true;
        entry.isPackage = child.package;
        break;
    }
    case Tree::ItemKind::File: {
        const Tree::File &file = tree->files[item.index];
        entry.path = childPath(folder, tree->nameOf(file));
        entry.name = entry.path.mid(entry.path.lastIndexOf(u'/') + 1);
        entry.size = file.bytes;
        break;
    }
    case Tree::ItemKind::Lump:
        entry.path = childPath(folder, lumpComponent);
        // A lump of 12 files reads "12 kleinere Dateien"; the count comes from the level, the
        // bytes from the listing node.
        entry.name = QString::number(lumpCount) + QStringLiteral(" kleinere Dateien");
        entry.size = tree->nodes[item.index].lumpBytes;
        entry.kind = DiskEntry::Kind::SmallFiles;
        break;
    }
    return entry;
}

// Files and lumps do not open, nor does a folder whose list is empty, such as one at the deepest
// remembered level.
bool Level::opens(qsizetype i) const
{
    const Tree::Item &item = tree->items[first + quint32(i)];
    return item.kind == Tree::ItemKind::Folder && tree->nodes[item.index].count > 0;
}

QList<DiskEntry> Result::children(const QString &path, QList<bool> *opens) const
{
    const Level list = level(path);
    QList<DiskEntry> entries;
    entries.reserve(list.size());
    // The list is emptied first, so that opens[i] belongs to entries[i] whatever the caller passed
    // in.
    if (opens) {
        opens->clear();
        opens->reserve(list.size());
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        entries.push_back(list.entry(i));
        if (opens)
            opens->push_back(list.opens(i));
    }
    return entries;
}

bool Result::hasChildren(const QString &path) const
{
    if (!tree)
        return false;
    const quint32 node = tree->find(path);
    return node != none && tree->nodes[node].count > 0;
}

qsizetype Result::folderCount() const { return tree ? qsizetype(tree->nodes.size()) : 0; }

qsizetype Result::listCount() const
{
    if (!tree)
        return 0;
    return std::count_if(tree->nodes.begin(), tree->nodes.end(), [](const Tree::Node &node) { return node.count > 0; });
}

QList<Root> roots()
{
    const Root home{QStringLiteral("Benutzerordner"), UserHome::url()};
    // The App Store edition measures the home folder alone.
    if (Edition::isAppStore)
        return {home};
    QList<Root> list{{QStringLiteral("Programme"), QStringLiteral("/Applications")}, home};
    const QString shared = QStringLiteral("/Users/Shared");
    if (QFileInfo::exists(shared))
        list.push_back({QStringLiteral("Geteilt"), shared});
    return list;
}

// Unlike RootWalk::isCloud(), this also accepts paths below the folders. The character after the
// prefix is read only when the path is longer than the folder, and it keeps a neighbour such as
// CloudStorage2 out.
bool isCloudFolder(const QString &path, const QString &home)
{
    for (const QString &folder :
         {home + QStringLiteral("/Library/CloudStorage"), home + QStringLiteral("/Library/Mobile Documents")}) {
        if (path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/'))
            return true;
    }
    return false;
}

bool isCloudFolder(const QString &path) { return isCloudFolder(path, UserHome::url()); }

QString measuringText(const QString &label) { return label + QStringLiteral(" wird gemessen …"); }

QString measuringText(const QString &label, qint64 bytesSoFar)
{
    return measuringText(label) + u' ' + byteText(bytesSoFar);
}

QString sortingText() { return QStringLiteral("Wird sortiert …"); }

Result analyze(const QList<Root> &roots, const QString &home, const Progress &progress, int workers,
               const std::atomic<bool> *cancel)
{
    auto tree = std::make_shared<Tree>();
    Result result;
    // Cleaned like the roots, so that the cloud folders derived from it match the walk's paths
    // byte for byte.
    const QString cleanHome = standardized(home);
    // Packages by their names, declared ones included; nothing here acts inside them.
    const auto packages = std::make_shared<const Packages::Rule>(Packages::rule(cleanHome, false));
    for (const Root &root : roots) {
        // A cancelled run still returns a usable result: it holds the roots handled so far, the
        // last one perhaps measured in part.
        if (cancel && cancel->load())
            break;
        const QString path = standardized(root.path);
        if (progress)
            progress(measuringText(root.label));
        // A root that does not exist or is no folder is left out of the result without an entry.
        if (!isFolder(path))
            continue;
        RootWalk walk(root.label, QFile::encodeName(path), cleanHome, progress, workers, cancel, packages);
        // A root inside a cloud folder has nothing that is measured.
        if (!isCloudFolder(path, cleanHome))
            walk.run();
        // finish() runs even when the walk was left out, so a root inside a cloud folder still
        // appears, with 0 bytes.
        const quint32 node = walk.finish(*tree);
        tree->roots.push_back({path, QFile::encodeName(path), node});
        DiskEntry entry;
        entry.path = path;
        entry.name = root.label;
        entry.size = tree->nodes[node].bytes;
        entry.isFolder = true;
        result.roots.push_back(entry);
        result.measured += entry.size;
    }
    if (progress)
        progress(sortingText());
    // Has to wait for the last root, because the lists of all roots share one array and the start
    // positions depend on the full set of nodes.
    sortLists(*tree);
    result.tree = std::move(tree);
    return result;
}

Result analyze(const Progress &progress, const std::atomic<bool> *cancel)
{
    // 0 leaves the number of workers to FileWalk::workerCount().
    Result result = analyze(roots(), UserHome::url(), progress, 0, cancel);
    const StorageInfo volume = StorageInfo::importantUseOnly();
    // A volume total below 0 is shown as 0.
    result.total = std::max<qint64>(volume.total, 0);
    result.used = volume.used();
    return result;
}

} // namespace DiskAnalyzer
