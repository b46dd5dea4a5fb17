#pragma once

#include "BackgroundRecords.h"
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

// Every property list of the folders, sorted by owner name (stable). Blocking: run it off the
// main thread. What cannot be read is left out.
QList<LaunchItem> launchItems();
QList<LaunchItem> launchItems(const QList<Folder> &folders);

// The item a parsed property list describes; `signerOf` reads a program's signature.
LaunchItem launchItem(const QString &plistPath, LaunchItem::Scope scope, const QVariantMap &plist,
                      const std::function<Signer(const QString &)> &signerOf = CodeCheck::signer);

// Program and script flag of a job as launchd would run it: an interpreter given a script path
// names that script, one given inline code (sh -c, python -c, perl -e …) stays the program, and
// a bare name is looked up in `searchPath`.
struct Program {
    std::optional<QString> path;
    bool isScript = false;
};
Program program(const std::optional<QString> &programKey, const QStringList &arguments,
                const QStringList &searchPath = {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                                                 QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});

// The bytes of a regular file of at most 1 MiB; none for anything else. Opened without blocking,
// so that a FIFO or a device in its place cannot hold a scan.
std::optional<QByteArray> readSmallRegularFile(const QString &path);

// The path up to and including its first component ending in ".app"; absent when none does.
std::optional<QString> appBundle(const QString &path);

// The human name of a launch item's owner.
QString ownerName(const QString &label, const std::optional<QString> &program, const Signer &signer);

// First letter of each word upper case, the rest lower case.
QString capitalized(const QString &text);

// Whether `a` sorts before `b` in the German, case-insensitive collation.
bool namesBefore(const QString &a, const QString &b);

// Hidden applications. Whether a program that calls itself Apple's (bundle identifier
// "com.apple.…") really is Apple's is its signature's matter: appleVerdicts() checks it off the
// main thread, hiddenApps() leaves out only those found Apple-signed.
using AppleVerdicts = QHash<QString, bool>; // location → signed by Apple

// The locations whose verdict hiddenApps() needs and `known` lacks.
QStringList locationsToCheck(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &known = {});
// Blocking: one signature check per location.
AppleVerdicts appleVerdicts(const QStringList &locations,
                            const std::function<Signer(const QString &)> &signerOf = CodeCheck::signer);
// The running applications without a Dock icon, filtered and sorted by name. A location without
// a verdict counts as not Apple's.
QList<HiddenApp> hiddenApps(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &verdicts);

} // namespace BackgroundScanner
