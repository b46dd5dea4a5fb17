#pragma once

#include <QString>

// The file manager's trash and remove operations, and the names the Finder shows.
namespace FileManager {

// What an operation came to: done, or the error that stopped it, as macOS reports it. True when
// done, so `if (FileManager::trashItem(path))` reads as "if it was moved".
struct Result {
    int error = 0;       // 0 when done; else the POSIX error number in macOS's numbering (macErrorNumber)
    QString description; // empty when done; else the Finder's German sentence, naming the item
    QString systemText;  // empty when done; else the system's text for the error, for the log

    explicit operator bool() const { return error == 0; }
    bool operator==(const Result &) const = default;
};

// Moves the item at `path` into the Trash of its owner's home (`~/.Trash` of the current user),
// as the Finder would: a name already taken there gets the time of the move before its
// extension ("Bericht 14.05.33.pdf"), then " 2", " 3" … after that while it is still taken.
// Fails, and leaves the item where it was, when it cannot be moved: nothing there (ENOENT), no
// right to move it (EACCES), another volume (EXDEV), or the Trash cannot be made.
Result trashItem(const QString &path);

// Removes the item at `path` for good: a file, a link (itself, never what it points at) or a
// folder with everything in it, links inside removed as links. Stops at the first entry it cannot
// remove and reports that error; what was removed before stays removed.
Result removeItem(const QString &path);

// A POSIX error number of this system in macOS's numbering: the same from EPERM (1) to ERANGE (34)
// but EAGAIN and EDEADLK; ENAMETOOLONG 63, ELOOP 62, ENOTEMPTY 66, EDQUOT 69 …; EIO (5) for an
// error macOS does not have.
int macErrorNumber(int error);

// The name the Finder shows for `path` on a German Mac: the home's Desktop, Documents, Movies,
// Music, Pictures and Public folders, /Applications, /Users and /Users/Shared by their German
// names; an application without its ".app"; anything else by its last path component.
QString displayName(const QString &path);

} // namespace FileManager
