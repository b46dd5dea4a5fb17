#pragma once

#include <QString>

#include <QCoroTask>

#include <atomic>

// Runs shell scripts with administrator rights and decides which paths such a script may touch.
// The uninstaller's service inherits it, so callers write AppRemover::runAsAdmin.
struct AdminScripts {
    // Runs `script` with /bin/sh as root behind macOS's password dialog. True when it ended with
    // status 0, or at once when it is empty; false when the password was refused or cancelled,
    // the script failed, the time limit passed or osascript did not start.
    static QCoro::Task<bool> runAsAdmin(QString script);

    // True only for an absolute path strictly inside one of the allowed folders, outside the
    // protected system areas, and reached without a symbolic link on the way.
    static bool isSafeAdminPath(const QString &path);

    // The text as one single-quoted shell word.
    static QString quote(const QString &text);

    // The AppleScript that runAsAdmin hands to osascript; the shell script is item 1 of argv.
    static QString appleScript();

    // isSafeAdminPath with its inputs given: `home` stands for the process's home folder, and the
    // link test looks at the path inside `root` (a folder standing for "/"; empty: "/" itself).
    static bool isSafeAdminPathAt(const QString &path, const QString &home, const QString &root);

    // Seconds that the password dialog and the script get together; tests shorten it.
    static inline std::atomic<double> timeLimit{300};
};
