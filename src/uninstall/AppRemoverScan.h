#pragma once

#include "FolderSize.h"
#include "UninstallRecords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The uninstaller's synchronous file-system scans. They only read, keep no state and may block
// for long: the service runs them on background threads.
namespace AppRemoverScan {

// Never listed, compared exactly.
const QSet<QString> &protectedIDs();
// Lower-case names too general to find an application's folders by.
const QSet<QString> &genericNames();

// The installed applications, in the order applicationBundles() finds them; bundles measured in
// parallel. Never fails.
QList<RemovableApp> apps();
// The same over given bundle paths, with `ownID` standing for the program's own identifier.
QList<RemovableApp> apps(const QStringList &bundles, const QString &ownID);

// The program's own bundle identifier: its bundle's, else the fixed one.
QString ownBundleID();

// Spotlight's last-used date of the bundle.
std::optional<QDateTime> lastUsed(const QString &bundle);

// What an identifier can safely be matched by.
enum class IdentifierUse {
    None,  // not a usable identifier: no rule by identifier applies
    Exact, // only the exact names (and <id>.plist, .savedState, .binarycookies)
    Prefix // the exact names and "<id>." / "<id>-" prefixes
};
// Usable: 1–255 characters of A–Z a–z 0–9 . - _, no "..", no leading "-" or ".", no trailing
// "." (a hostile "", ".." or "a/b" would name a whole Library folder). Under three components it
// only matches exactly: a prefix such as "com.apple" would take every Apple item. An identifier in
// Apple's namespace is usable only with Apple's signature: anyone may write com.apple.notes into a
// bundle, and it would claim the real Notes' data and process.
IdentifierUse identifierUse(const QString &bundleID, bool signedByApple);
bool isUsableIdentifier(const QString &bundleID);
// Apple's namespace, in any case: com.apple(.…), group.com.apple.…, groups.com.apple.…, Shortcuts'
// is.workflow.… and group.is.workflow.…, each also behind a ten-character team prefix
// ("243LU875E5.groups.com.apple.podcasts"). Identifiers, containers, group containers and
// preference files of these forms are Apple's.
bool isInAppleNamespace(const QString &bundleID);

// The names under which macOS and Apple's applications keep data in ~/Library and /Library
// (Application Support, Caches, Logs, and the Library folders themselves), lower-cased: the name
// rule never offers them, whatever an application is called ("mobilesync", "addressbook",
// "callhistorydb", "knowledge" …; and anything in Apple's namespace).
const QSet<QString> &appleDataNames();
bool isAppleDataName(const QString &lowerName);

// What a bundle's signature proves, for the data it may claim.
struct AppSignature {
    bool apple = false;          // Apple's, as a whole bundle
    std::optional<QString> team; // the team of a trusted (Apple or Developer ID) signature
    QStringList groups;          // application groups its trusted signature's entitlements name
};
AppSignature signatureOf(const QString &bundle);

// Where the leftover search looks; tests point it at a fixture.
struct Places {
    QString home; // the user Library is home + "/Library"
    QString systemLibrary = QStringLiteral("/Library");
    QString receipts = QStringLiteral("/private/var/db/receipts");
    QString ownID = ownBundleID(); // nothing matching it is ever offered
    std::function<AppSignature(const QString &bundle)> signature;
    // The applications on the Mac: a folder one of them would claim by its identifier or name is
    // never offered to another by the name rule.
    QStringList applications;

    static Places current();
};

// What the application keeps outside its bundle, largest first; an item found by the name rule
// alone has `byNameOnly` set. Nothing for an application in Apple's namespace without Apple's
// signature, and nothing in Apple's namespace for any other. A group container only when the
// signature's entitlements name it or it is the identifier behind the signature's own team
// prefix. Never fails.
QList<Leftover> leftovers(const RemovableApp &app);
QList<Leftover> leftovers(const RemovableApp &app, const Places &places);

// Whether a container holds nothing but its metadata property list (or nothing); false when it
// cannot be listed.
bool isEmptyContainerShell(const QString &folder);

// The entries of a folder, in byte order, without names that are not UTF-8; empty when it cannot
// be listed. `ok` tells a failed listing apart. Without `followLink`, a link in the folder's place
// fails to list.
QStringList listNames(const QString &folder, bool *ok = nullptr, bool followLink = true);

inline const QString containerMetadata = QStringLiteral(".com.apple.containermanagerd.metadata.plist");

} // namespace AppRemoverScan
