#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The file manager's trash and remove operations, and the names the Finder shows.
namespace FileManager {

// What an operation came to: done, or the error that stopped it, as macOS reports it. True when
// done, so `if (FileManager::trashItem(path))` reads as "if it was moved".
struct Result {
    int error = 0;       // 0 when done; else the POSIX error number in macOS's numbering (macErrorNumber)
    QString description; // empty when done; else the Finder's German sentence, naming the item
    QString systemText;  // empty when done; else the system's text for the error, for the log
    // A refused item that could not go back under its own name (a running program made it again
    // meanwhile): where it lies now, beside its place; empty when it is in its place or never left.
    QString keptAt;

    explicit operator bool() const { return error == 0; }
    bool operator==(const Result &) const = default;
};

// What a scan saw of an entry, checked again when the entry is acted on: its kind, and where the
// scan kept them, its device and inode, and for a file its size and change time. An inode number
// alone does not tell a file from one made later under the same name: the file system hands a
// freed number out again. A default Identity checks nothing.
struct Identity {
    enum class Kind { Unknown, File, Folder, Link, Other };
    Kind kind = Kind::Unknown;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;   // 0: not kept
    std::int64_t size = -1;    // a file's size in bytes; -1: not kept
    std::int64_t changed = -1; // a file's status change time, ns since the epoch; -1: not kept
    // A folder acts as what it held at the scan: nothing below it may have changed after
    // `scanned` (ns since the epoch; a move into it gives the moved entry a new change time), and
    // its files may take no more than `held` bytes (allocated, each path counted). -1: not kept.
    std::int64_t scanned = -1;
    std::int64_t held = -1;
    bool operator==(const Identity &) const = default;

    bool checksContents() const { return kind == Kind::Folder && (scanned >= 0 || held >= 0); }

    // Whether an entry with these values is the one seen: the same kind; where kept, the same
    // device and inode, and for a file the same size and change time.
    bool matches(Kind nowKind, std::uint64_t nowDevice, std::uint64_t nowInode, std::int64_t nowSize,
                 std::int64_t nowChanged) const
    {
        if (kind != Kind::Unknown && kind != nowKind)
            return false;
        if (inode != 0 && (device != nowDevice || inode != nowInode))
            return false;
        if (kind == Kind::File && ((size >= 0 && size != nowSize) || (changed >= 0 && changed != nowChanged)))
            return false;
        return true;
    }
};

// The identity of the entry at `path` itself (a link is not followed); Unknown when it is missing.
Identity identityOf(const QString &path);
// The time now, ns since the epoch, as the file system stamps change times: a change made before
// the call has a change time at or before it, one made after the call a change time after it.
std::int64_t now();
// identityOf() for a scan that measured `heldBytes` (-1: not measured) in the entry: a folder also
// keeps the scan's time (now(), taken once before the scan looked) and what it held, so that
// acting on it checks its contents.
Identity scannedIdentityOf(const QString &path, std::int64_t heldBytes, std::int64_t scanned);

// Whether everything below the folder `name` of `parent` is as `seen` says the scan saw it:
// nothing changed after seen.scanned, files taking no more than seen.held. A folder that cannot
// be listed whole, or a tree deeper than any a scan walks, does not hold what was seen.
bool holdsWhatWasSeen(int parent, const char *name, const Identity &seen);

// Where a refused item lies now, as a clause for the failure's text: "liegt jetzt als „Cache (nicht
// entfernt)“ im selben Ordner"; empty when it is back in its place.
QString whereItLies(const Result &result);

// Tests: called at the moments another program of the user's may act between the steps of a move
// or a removal: a running application that makes its folder again once it is gone, one that moves
// documents in through a folder it holds open. Empty in the program.
enum class Moment {
    CheckedInPlace, // trashItem, removeItem: the folder was found as the scan saw it, still in its place
    Moved,          // trashItem: the item lies in the Trash, not yet checked there
    SetAside,       // removeItem: the item lies aside in its own folder, not yet checked
    Locked,         // removeItem: its folders lost their write rights and it was checked; nothing removed yet
};
inline std::function<void(Moment, const QString &path)> whileActing;

// Acting on an item found below `base`: the base is reached from "/" and the item's parent from
// the base one component at a time, following no link (but the system's own links directly in "/",
// such as /tmp and /var); the item is checked against `seen`; the move or removal is made relative
// to the opened parent. A link on the way, a path that leaves the base, or an item whose kind or
// identity changed since the scan is not touched and fails (logged as "skipped: PATH"). A folder
// whose contents changed since the scan (Identity::checksContents) fails with ESTALE (logged as
// "changed: PATH"): checked in place first, so that it does not leave its place; checked again
// once moved, and then put back. A refused item goes back under its name, or, when that was taken
// meanwhile, beside it in the same folder as "NAME (nicht entfernt)", "NAME (nicht entfernt 2)" …
// (Result::keptAt); never is it left in the Trash or aside.
//
// Moves the item into the Trash of its owner's home (`~/.Trash` of the current user), as the
// Finder would: a name already taken there gets the time of the move before its extension
// ("Bericht 14.05.33.pdf"), then " 2", " 3" … after that while it is still taken. Fails, and
// leaves the item where it was, when it cannot be moved: nothing there (ENOENT), no right to move
// it (EACCES), another volume (EXDEV), or the Trash cannot be made.
Result trashItem(const QString &base, const QString &path, const Identity &seen = {});

// Removes the item for good: a file, a link (itself, never what it points at) or a folder with
// everything in it, links inside removed as links. The item is first set aside in its own folder
// under a name its path does not reach ("NAME (wird entfernt)"), so that a program that makes it
// again makes a new one; a folder's folders then lose their write rights, so that nothing moves in
// through a folder held open, and only then is it checked and removed entry by entry through
// descriptors. What was not there at the check, or changed since the scan, is never removed: the
// removal stops at it (or at the first entry it cannot remove), gives the folders their rights
// back and puts what is left back as trashItem does, naming the error; what was removed before
// stays removed.
Result removeItem(const QString &base, const QString &path, const Identity &seen = {});

// What emptying a folder in place came to.
struct Emptying {
    Result folder;        // the folder itself could not be reached, checked or listed
    QStringList failed;   // names of the entries that stayed, in byte order
    bool complete = true; // every entry was listed: none passed over for a name that is not UTF-8
    int moved = 0;        // entries moved or removed
};

// Empties the folder `folder` below `base` in place: the folder is reached and checked as for
// trashItem, listed through its own descriptor, and each entry is moved into the Trash (or, with
// `permanently`, removed for good) relative to it. Entries named in `keep` stay, and so does one
// changed since the scan when `seen` kept its time (anything below it too; failed with ESTALE).
Emptying emptyFolder(const QString &base, const QString &folder, const Identity &seen, bool permanently = false,
                     const QStringList &keep = {});

// The same acts below "/", with nothing seen to check; for what no scan found.
inline Result trashItem(const QString &path) { return trashItem(QStringLiteral("/"), path); }
inline Result removeItem(const QString &path) { return removeItem(QStringLiteral("/"), path); }

// A POSIX error number of this system in macOS's numbering: the same from EPERM (1) to ERANGE (34)
// but EAGAIN and EDEADLK; ENAMETOOLONG 63, ELOOP 62, ENOTEMPTY 66, EDQUOT 69 …; EIO (5) for an
// error macOS does not have.
int macErrorNumber(int error);

// The name the Finder shows for `path` on a German Mac: the home's Desktop, Documents, Movies,
// Music, Pictures and Public folders, /Applications, /Users and /Users/Shared by their German
// names; an application without its ".app"; anything else by its last path component.
QString displayName(const QString &path);

} // namespace FileManager
