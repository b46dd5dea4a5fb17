#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The judge of what a launch job runs: the program found as the kernel and launchd find it, then
// what that file is. A verdict that calms (a launcher looked through, an interpreter vouched for,
// a program gone) rests on the file that is there, never on a path's letters or a word of an
// identifier; what cannot be looked at is said to be so.
namespace LaunchJudge {

// Where and as whom launchd starts a job, which is what a name is resolved against.
struct Place {
    // The job's PATH, or launchd's own; a folder not absolute lies in the working folder.
    QStringList searchPath = defaultSearchPath();
    // The job's working folder ("WorkingDirectory", "env -C", "sudo -D"); absent: none usable.
    std::optional<QString> workingDirectory;
    // Whose rights the kernel checks: the user who scans (an agent), root (a daemon) or another user
    // ("UserName", "sudo -u").
    enum class User { Scanner, Root, Other };
    User user = User::Scanner;

    static QStringList defaultSearchPath()
    {
        return {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"),
                QStringLiteral("/sbin")};
    }
};

// A program name resolved.
struct Located {
    enum class State {
        Found,        // the kernel opens a file there
        Missing,      // nothing there, on the kernel's word, with every folder on the way searched
        Unexaminable, // a folder or file the user may not look at, a relative name without a
                      // working folder, or a form the kernel's answer cannot be had for
    };
    State state = State::Missing;
    // The name made absolute as launchd would (looked up, or joined to the working folder); the
    // name itself when it cannot be.
    QString named;
    // Found: the path with every link and ".." followed through the real folders.
    QString real;

    bool found() const { return state == State::Found; }
    // What the job's row names: the path as written, unless its letters lead elsewhere than they
    // read ("..", "."), where the real one is named.
    QString shown() const;
};

// Finds `name` as launchd and the kernel do: a bare name in the search path (the first folder
// holding an executable file, as execvp tries them), a relative one in the working folder, every
// link and ".." through the real folders.
Located locate(const QString &name, const Place &place);

// Whether a clean absolute path lies on the system's sealed volume, where only Apple puts a
// program: below /System and /usr, except the folders the data volume is linked into, and
// /Library/Apple, which the system protects. The volume is case-insensitive.
bool onSealedVolume(const QString &cleanPath);
// Apple's own programs: the real path lies in the folders of the system's sealed volume, where
// only Apple puts a program (/System/Volumes and the data volume's folders below /System, such as
// its caches, are not).
bool inApplesFolders(const QString &realPath);
// The few of those folders launchd's default search path names, where the interpreters and
// launchers lie.
bool inSystemFolder(const QString &realPath);

// Interpreters that developers ship (PowerShell, Java, Deno, Bun, Node, Blender …): each runs
// what it is given in any form, so a job starting one is shown with its command.
bool isDevelopersInterpreter(const QString &kind);
// The interpreter family a developer's signed program belongs to: only one its developer is known
// to make (Microsoft's PowerShell, Oracle's Java …), named by a word of its identifier under that
// developer's signature; empty for any other developer, whatever its identifier says.
QString developersInterpreter(const QString &developer, const QString &identifier);

// Variables that change nothing a program runs: the locale, the time zone, output buffering.
// Every other one may (HOME, TCL_LIBRARY, QT_PLUGIN_PATH …), for an interpreter or an application.
bool isInert(const QString &variable);

} // namespace LaunchJudge
