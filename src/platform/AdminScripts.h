#pragma once

#include "FileManager.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <atomic>
#include <optional>

namespace Shell {
struct Result;
}

// How an administrator script came out.
enum class AdminOutcome {
    Done,       // it ended with status 0 (an empty script is done at once)
    Failed,     // it ran and ended with another status
    Cancelled,  // the password dialog was cancelled or refused (AppleScript error -128)
    TimedOut,   // cut short: the dialog and the script together passed AdminScripts::timeLimit, or a
                // signal ended osascript
    NotStarted, // osascript could not start, or the script holds a NUL
};

struct AdminRun {
    AdminOutcome outcome = AdminOutcome::NotStarted;
    // Failed: what the script wrote on standard error, one line each ("\n"); otherwise the
    // runner's own error text. Empty when done.
    QString message;
    // Done: what the script wrote on standard output.
    QString output;
    bool operator==(const AdminRun &) const = default;
};

// Runs shell scripts with administrator rights and decides which paths such a script may touch.
// The uninstaller's service inherits it, so callers write AppRemover::runAsAdmin.
//
// Every line of a root script that touches an item is a guarded line (guardedRemove …): between
// the path check and the script's run lie up to timeLimit seconds of password dialog, in which a
// link can be planted on the way or another entry put in the item's place. A guarded line changes
// into the item's parent with `cd -P` and goes on only if `pwd -P` is the parent as written. There
// it acts only on the entry the scan saw (`seen`): the entry "./NAME" must show the scan's
// identity (`stat -f`), is then renamed into a new folder of root's in the same parent, checked
// again there after its folders lost every write right but root's (device, inode, kind, a file's
// size; a folder's contents: nothing below it changed after the scan and no more held than
// measured), and only then removed or moved; anything else gets its rights back and goes back
// under its name, or beside it under a free name (keptAt()). An item without an identity is not
// acted on. An item it skips, finds changed, or cannot act on, sets rc=1 and is named on standard
// error as "skipped: PATH", "changed: PATH" or "failed: PATH"; one it acted on is reported as
// "removed: PATH" or "moved: PATH", one already gone as "gone: PATH", when the script ends
// (confirms()). guardedScript() makes the lines one script that ends with "exit $rc". A script
// cut short reports nothing done; what it had renamed aside is put back by the next administrator
// script (guardedScript and restoreStep begin with that) or at the program's next start
// (putBackSetAside), under its name or beside it.
struct AdminScripts {
    // Runs `script` with /bin/sh as root behind macOS's password dialog, and says how it came out.
    // The dialog asks with removalPrompt(); the dialog and the script get timeLimit seconds.
    static QCoro::Task<AdminRun> run(QString script);
    // run() with the dialog's own text and time limit.
    static QCoro::Task<AdminRun> run(QString script, QString prompt, double seconds);
    // run() as a Bool: true only when done.
    static QCoro::Task<bool> runAsAdmin(QString script);
    // What osascript's result means for run().
    static AdminRun outcomeOf(const Shell::Result &result);

    // The guarded lines: remove the item at `path` that the scan saw as `seen`; move it into
    // `folder` under its own name (not when that name is taken there).
    static QString guardedRemove(const QString &path, const FileManager::Identity &seen);
    static QString guardedMove(const QString &path, const QString &folder, const FileManager::Identity &seen);
    // guardedMove under another name (one path component). With `owner` ≥ 0, the moved folders and
    // files with a single link then pass to that user, from inside the checked `folder`: a file
    // hard-linked from elsewhere stays its owner's, and links are never followed.
    static QString guardedMove(const QString &path, const QString &folder, const QString &name, int owner,
                               const FileManager::Identity &seen);
    // "rc=0", the shell function the guarded lines call, the lines, "exit $rc".
    static QString guardedScript(const QStringList &lines);
    // Whether a run of guarded lines reported the item at `path` as removed or moved, or (with
    // `goneCounts`) already gone: the only proof that it was. Nothing of a run that was cut short,
    // cancelled or not started.
    static bool confirms(const AdminRun &run, const QString &path, bool goneCounts = true);
    // `path` as the script's report names it ("skipped: …", "removed: …"): a backslash, line feed
    // or carriage return in it written as \\, \n or \r.
    static QString reported(const QString &path);
    // Shell lines that put back what an earlier script cut short left aside, for an administrator
    // script of another kind to begin with; they write nothing.
    static QString restoreStep();
    // Where a refused item lies now that its run could not put it back under its name: beside it
    // ("NAME (nicht entfernt)" …, besideName), inside a folder of its name made in the instant of the
    // move, or still set aside (an empty text: the next start puts it back). None when the run
    // reported nothing of the kind (it is at its place, or was done).
    static std::optional<QString> keptAt(const AdminRun &run, const QString &path);
    // The name of a refused item put beside NAME: "NAME (nicht entfernt)", "NAME (nicht entfernt
    // 2)" …, before the extension of a bundle; `number` 0: NAME itself.
    static QString besideName(const QString &name, int number);
    // Whether guardedScript's `script` began to run as root: the password was given, also when the
    // run was then cut short.
    static bool started(const QString &script);
    static QString startedPath();

    // The record of the folders that guarded lines set items aside in, one path a line; root
    // writes it, anyone may read it.
    static QString recordPath();
    // The record's folders that are still there: what a cut-short script left aside.
    static QStringList setAsideFolders(const QString &record = recordPath());
    // The name the item set aside in `folder` had; none when it cannot be read.
    static std::optional<QString> setAsideName(const QString &folder);
    // Puts back what cut-short scripts left aside, behind one password dialog with
    // putBackPrompt(); asks nothing when nothing is left aside.
    static QCoro::Task<AdminRun> putBackSetAside();
    static QString putBackPrompt();

    // The `stat -f` format whose output identityFromStat() reads: device, inode, kind, size and
    // change time, as a root script reports what it found.
    static QString identityFormat();
    // The identity in `text` (identityFormat's output); none when it is not one. Size and change
    // time are kept for files only.
    static std::optional<FileManager::Identity> identityFromStat(const QString &text);

    // True only for an absolute path strictly inside one of the allowed folders, outside the
    // protected system areas, and reached without a symbolic link on the way.
    static bool isSafeAdminPath(const QString &path);

    // The text as one single-quoted shell word.
    static QString quote(const QString &text);

    // The password dialog's text for the removals.
    static QString removalPrompt();
    // The AppleScript that run() hands to osascript; the shell script is item 1 of argv.
    static QString appleScript(const QString &prompt);
    static QString appleScript() { return appleScript(removalPrompt()); }

    // isSafeAdminPath with its inputs given: `home` stands for the process's home folder, and the
    // link test looks at the path inside `root` (a folder standing for "/"; empty: "/" itself).
    static bool isSafeAdminPathAt(const QString &path, const QString &home, const QString &root);

    // Seconds that the password dialog and the script get together; tests shorten it.
    static inline std::atomic<double> timeLimit{300};
    // Tests: shell lines that a guarded line runs at the step testStep ("aside": right after
    // renaming its entry aside; "locked": after its folders lost their write rights; "checked":
    // after the check, before the action), to stand where a script is cut short or another
    // program acts. Empty in the program.
    static inline QString afterAside;
    static inline QString testStep = QStringLiteral("aside");
};
