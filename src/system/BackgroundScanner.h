#pragma once

#include "BackgroundRecords.h"
#include "LaunchJudge.h"
#include "RunningApplications.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// What starts by itself and what runs without a window: the launch items of the three launch
// folders and the running applications without a Dock icon.
namespace BackgroundScanner {

struct Folder {
    QString path;
    LaunchItem::Scope scope;
};

// The user's LaunchAgents, then /Library/LaunchAgents, then /Library/LaunchDaemons.
QList<Folder> folders();

// A launch job's property list is a few kilobytes; this covers any real one with room to spare
// while keeping a scan's time and memory bounded. A larger file is listed as too large, unread.
inline constexpr qint64 launchPlistLimit = 1024 * 1024;
// What one reading of the folders parses at most, in bytes and in files: past it, a file is listed
// unread, so that no number of files holds a scan.
inline constexpr qint64 launchReadingBytes = 4 * 1024 * 1024;
inline constexpr int launchReadingFiles = 500;

// Every property list of the folders, sorted by owner name (stable). Blocking: run it off the
// main thread. A file that cannot be read as a property list is listed as unreadable (and
// logged), one over the limit or past the reading's budget as too large; a property list without
// a dictionary holds no job and is left out (logged).
QList<LaunchItem> launchItems();
QList<LaunchItem> launchItems(const QList<Folder> &folders);

// What the program file found at `path` is, whatever its name: the interpreter or launcher
// ("bash", "python", "nohup" …) that Apple's signature names (by Apple's identifier, or by the
// file's own name on the system's sealed volume); an interpreter of a family its developer is
// known to make (LaunchJudge::developersInterpreter), under that developer's signature; or the
// system's interpreter or launcher that it is a copy of (the same bytes); empty otherwise — a word
// of an identifier under any other signer says nothing. Blocking: reads the signature and,
// through the bounded reader, the file.
QString knownProgram(const QString &path);

// The item a parsed property list describes; `signerOf` reads a program's signature, `identify`
// says what a program is whose name does not (knownProgram()).
LaunchItem launchItem(const QString &plistPath, LaunchItem::Scope scope, const QVariantMap &plist,
                      const std::function<Signer(const QString &)> &signerOf = CodeCheck::signer,
                      const std::function<QString(const QString &)> &identify = knownProgram);

// Program and script flag of a job as launchd would run it. Every program name is found as
// launchd and the kernel find it (LaunchJudge::locate: the search path, the working folder, links
// and ".." through the real folders) and judged as the file found. A launcher (env, nohup,
// caffeinate, arch, xargs, sudo, launchctl asuser …), known only by what `identify` proves the
// file to be, is looked through to the command it starts, with every option and assignment form it
// takes; a bare name is looked up in the search path, or where the launcher says ("env -P DIR"),
// a relative one in the working folder ("env -C DIR", "sudo -D DIR"). A launcher form that
// starts what its arguments do not show ("sudo -A", "sudo -R", "sudo -e") is a script. An
// interpreter, known by its name or by `identify`, is a script: the script file it runs as its
// first operand is the program (when that is gone, only for an interpreter vouched for by
// `identify`, given no option that loads code), and when it runs code from an option or from
// standard input the interpreter itself stays the program. A developer's interpreter
// (PowerShell, Java, Deno, Bun, Blender …) is a script in any form. One of Apple's programs (the
// file found lies in the system's folders) is a script unless it runs nothing given to it, and so
// is any program whose arguments carry code ("-c", "--eval", "-exec", "-Command" …).
struct Program {
    std::optional<QString> path;
    bool isScript = false;
    // What runs after the launchers, and the command it is given.
    QString runs;
    QStringList command;
    // The script is no file the review can name: its arguments or input say what runs.
    bool showsCommand = false;
    // Names the launchers set in the environment of what they start.
    QStringList environment;
    // How the file named by `path` was found: there, gone on the kernel's word, or not to be looked
    // at; and where what runs after the launchers was found.
    LaunchJudge::Located::State state = LaunchJudge::Located::State::Missing;
    LaunchJudge::Located runsAt;
    // What runs is an interpreter or an application: what its environment names may change what
    // it runs.
    bool interprets = false;
};
Program program(const std::optional<QString> &programKey, const QStringList &arguments,
                const QStringList &searchPath = LaunchJudge::Place::defaultSearchPath(),
                const std::function<QString(const QString &)> &identify = knownProgram);
Program programAt(const std::optional<QString> &programKey, const QStringList &arguments,
                  const LaunchJudge::Place &place,
                  const std::function<QString(const QString &)> &identify = knownProgram);

// The names among a job's environment variables that may make a program load code from elsewhere,
// sorted: for any program those of the loader and the common interpreters (BASH_ENV, PYTHONPATH,
// NODE_OPTIONS, DYLD_*, SUDO_ASKPASS …); for an interpreter or an application every one but the
// inert (LaunchJudge::isInert).
QStringList codeVariables(const QStringList &names, bool interprets = false);

// The item of a property list that cannot be read: named after its file, nothing else known.
LaunchItem unreadableItem(const QString &plistPath, LaunchItem::Scope scope);

// The path up to and including its first component ending in ".app"; absent when none does.
std::optional<QString> appBundle(const QString &path);

// The human name of a launch item's owner.
QString ownerName(const QString &label, const std::optional<QString> &program, const Signer &signer);

// First letter of each word upper case, the rest lower case.
QString capitalized(const QString &text);

// Whether `a` sorts before `b` in the German, case-insensitive collation.
bool namesBefore(const QString &a, const QString &b);

// The code whose signature says who made the program at `executable`: the bundle holding it as
// its main executable (read from the bundle's Info.plist), else the executable itself with its
// own signature. Another file placed in a bundle is never vouched for by the bundle. Blocking.
QString signedCode(const QString &executable);

// A file as it was when a verdict was given on it: replaced, rewritten or changed since, it has
// another identity.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 changeSeconds = 0;
    qint64 changeNanoseconds = 0;
    bool operator==(const FileIdentity &) const = default;
};
std::optional<FileIdentity> identity(const QString &path);

// Hidden applications. Whether a program that calls itself Apple's (bundle identifier
// "com.apple.…") really is Apple's is the signature of the executable that runs, and whether a
// helper (an XPC service, an extension, a program in Contents/Helpers or Contents/Frameworks) is
// part of an application is the signature of the application bundle it lies in, whose seal covers
// it: appleVerdicts() checks both off the main thread, hiddenApps() leaves out only those found
// signed, as long as the executable is still the file that was checked.
struct AppleVerdict {
    FileIdentity identity;
    bool apple = false;
    // The application bundle holding it is signed by Apple or a developer.
    bool inTrustedBundle = false;
    // That bundle's state when it was checked (CodeSigning::Seal::treeState): a change anywhere in
    // it drops the verdict.
    QByteArray bundleState;
};
using AppleVerdicts = QHash<QString, AppleVerdict>; // executable → verdict

// The executables whose verdict hiddenApps() needs and `known` lacks, or gave on another file.
// Looks at the files: run it off the main thread.
QStringList locationsToCheck(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &known = {});
// Blocking: one signature check per executable (of signedCode()).
AppleVerdicts appleVerdicts(const QStringList &executables,
                            const std::function<Signer(const QString &)> &signerOf = CodeCheck::signer);
// The running applications without a Dock icon, filtered and sorted by name. Left out by its
// path is only what lies on the system's sealed volume; an executable without a verdict for its
// present identity counts as neither Apple's nor part of a signed application.
QList<HiddenApp> hiddenApps(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &verdicts);

} // namespace BackgroundScanner
