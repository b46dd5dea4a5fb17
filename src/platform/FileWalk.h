#pragma once

#include "Packages.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The deep file-system walk under every scanner.
//
// Order: pre-order. A folder is reported before its contents, a folder's entries in byte order of
// their names, and everything below an entry before its next sibling. The root itself is not
// reported, only what lies below it.
//
// Symbolic links are reported as links and never followed, also when the root is one (then nothing
// is walked). A folder that cannot be listed is reported and passed over; the walk goes on; an
// entry that vanishes before its values are read is passed over. /proc and /sys, which a Mac does
// not have, are neither reported nor entered, and names that are not valid UTF-8 are passed over
// together with everything below. What is passed over that way is told (Options::unseen), so that
// a visitor knows which folders it did not see whole.
namespace FileWalk {

enum class Kind { Regular, Folder, Link, Other };

// Valid only during the call that receives it.
struct Entry {
    std::string_view path; // absolute, no trailing slash
    std::string_view name; // the last component of path
    Kind kind = Kind::Other;
    // Regular files, links and other non-folders carry the values of lstat(); folders carry none
    // (kept cheap: most scanners only descend into them).
    qint64 allocated = 0;             // st_blocks × 512
    qint64 size = 0;                  // st_size
    std::optional<qint64> modifiedMs; // content modification, ms since the epoch
    qint64 changedNs = 0;             // status change, ns since the epoch
    bool isPackage = false;           // a folder the Finder shows as one item (Options::packages)
    // The entry's identity. Folders take the device of the folder that lists them: a mount point
    // shows the inode of the folder it covers.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A value handed from a folder to the visits of its entries, so that a visitor keeps per-folder
    // state without looking anything up by path: `fromFolder` is what the visit of the entry's
    // folder set in `handDown` (0 for the root's entries); a folder's visit may set `handDown`.
    std::uint64_t fromFolder = 0;
    mutable std::uint64_t handDown = 0;
};

// What the visitor wants after seeing an entry. SkipDescendants on a non-folder does nothing.
enum class Step { Continue, SkipDescendants };

// Why a folder the walk entered was not seen whole: it could not be listed (or only in part: an
// entry whose values could not be read), or it holds a name that is not UTF-8.
enum class Unseen { Unlisted, InvalidName };

struct Options {
    bool skipHidden = false;          // entries whose name begins with "." are neither reported nor entered
    bool skipPackageContents = false; // packages are reported but not entered
    // Which folders are packages: by this scan's rule (extensions that applications declare, the
    // shape of a bundle), else by the known extensions alone.
    std::shared_ptr<const Packages::Rule> packages;
    int workers = 0; // parallel walks: 0 picks by processor count, 1 walks on the calling thread
    // Read before every entry: once it is true, the walk reports nothing more and returns (a
    // cancelled operation's flag, Operation::Run::cancelFlag()).
    const std::atomic<bool> *cancel = nullptr;
    // Told of each folder the walk entered but could not see whole, with what that folder's visit
    // set in handDown (0: the root), on the thread that then visits the folder's entries. Told
    // once per reason; the entries that were seen are still reported.
    std::function<void(std::uint64_t handed, Unseen why)> unseen;
};

// Sequential walk on the calling thread.
void walk(const QString &root, const Options &options, const std::function<Step(const Entry &)> &visit);

// Parallel walk. `visit` may run on several threads at once, each with its own `worker` number
// (0 ≤ worker < workerCount(options)), and must touch nothing shared between workers; it returns
// the step and sets `keep` (false on entry) to keep the entry. The kept entries come back in the
// order walk() would have visited them. An exception thrown by `visit` stops the walk and is
// rethrown here.
struct Kept {
    std::string path;
    int worker;       // the worker that kept it
    std::size_t slot; // how many entries this worker had kept before it
};
using ParallelVisit = std::function<Step(const Entry &, int worker, bool &keep)>;
std::vector<Kept> walkParallel(const QString &root, const Options &options, const ParallelVisit &visit,
                               int *workersUsed = nullptr);

// How many workers walkParallel() may use for `options`.
int workerCount(const Options &options);

// Collects a value per kept entry in parallel; values come back in the order walk() would visit them.
//   auto files = FileWalk::collect<QString>(root, options, [](const Entry &e) -> std::pair<Step,
//   std::optional<QString>> { … });
template <typename T>
QList<T> collect(const QString &root, const Options &options,
                 const std::function<std::pair<Step, std::optional<T>>(const Entry &)> &visit)
{
    // One store per worker, so that workers never share one.
    std::vector<std::vector<T>> values(std::size_t(workerCount(options)));
    const auto kept = walkParallel(root, options, [&](const Entry &entry, int worker, bool &keep) {
        auto [step, value] = visit(entry);
        if (value) {
            values[std::size_t(worker)].push_back(std::move(*value));
            keep = true;
        }
        return step;
    });
    QList<T> result;
    result.reserve(qsizetype(kept.size()));
    for (const Kept &k : kept)
        result.push_back(std::move(values[std::size_t(k.worker)][k.slot]));
    return result;
}

// Whether walk() meets the path `a` before the path `b` (both below one root): byte order with "/"
// below every other byte.
bool meetsBefore(std::string_view a, std::string_view b);

// Whether the walk takes this name at all (it is valid UTF-8). Exposed for the scanners that list
// one folder level themselves.
bool isValidName(std::string_view name);

// The names of one folder's entries in byte order, "." and ".." and names that are not UTF-8 left
// out: the listing of the scanners that look at one level. None when the folder cannot be opened
// (errno in `error`); `complete` turns false when the listing broke off. A link in the folder's
// place is listed through unless `followLink` is false.
std::optional<std::vector<std::string>> names(const QString &folder, bool followLink = true, int *error = nullptr,
                                              bool *complete = nullptr);

} // namespace FileWalk
