#pragma once

#include "CodeCheck.h"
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
// The same over given bundle paths, with `ownID` standing for the program's own identifier. Who
// signed a bundle is asked only of one with Apple's identifier or an App Store receipt.
QList<RemovableApp> apps(const QStringList &bundles, const QString &ownID,
                         const std::function<Signer(const QString &)> &signerOf = CodeCheck::signer);

// The program's own bundle identifier: its bundle's, else the fixed one.
QString ownBundleID();

// Spotlight's last-used date of the bundle.
std::optional<QDateTime> lastUsed(const QString &bundle);

// What an identifier can safely be matched by.
enum class IdentifierUse {
    None,      // not a usable identifier: no rule by identifier applies
    Container, // not a reverse-DNS name: only the application's own container
    Exact,     // only the exact names (and <id>.plist, .savedState, .binarycookies)
    Prefix     // the exact names and "<id>." / "<id>-" prefixes
};
// Usable: 1–255 characters of A–Z a–z 0–9 . - _, no "..", no leading "-" or ".", no trailing
// "." (a hostile "", ".." or "a/b" would name a whole Library folder). Without a dot it is no
// reverse-DNS name and names whatever shares the word ("loginwindow", "CloudKit"): it finds its
// container only. Under three components it only matches exactly: a prefix such as "com.apple"
// would take every Apple item. An identifier in Apple's namespace is usable only with Apple's
// signature: anyone may write com.apple.notes into a bundle, and it would claim the real Notes'
// data and process.
IdentifierUse identifierUse(const QString &bundleID, bool signedByApple);
bool isUsableIdentifier(const QString &bundleID);
// Apple's namespace, in any case: com.apple(.…), group.com.apple.…, groups.com.apple.…, Shortcuts'
// is.workflow.… and group.is.workflow.…, each also behind a ten-character team prefix
// ("243LU875E5.groups.com.apple.podcasts"). Identifiers, containers, group containers and
// preference files of these forms are Apple's.
bool isInAppleNamespace(const QString &bundleID);
// The identifier ends in the extension of a kind of file a Library folder holds ("HSTS.plist",
// "Cookies.binarycookies"): it spells a file, and reaches none.
bool endsInFileExtension(const QString &bundleID);

// Apple's names beyond its namespace, lower-cased: where macOS and Apple's applications keep data
// by name in ~/Library and /Library, and what Apple's bundles, daemons and agents are called.
// Nothing that answers to one is ever a stranger's leftover, whichever rule found it.
struct AppleNames {
    QSet<QString> system;       // macOS's own ("mobilesync", "systemconfiguration" …): nobody's leftover
    QSet<QString> applications; // Apple's applications' ("motion", "pages" …): only the one so named
    QStringList namespaces;     // roots of the system's own jobs besides Apple's ("org.cups")

    // What the program keeps: macOS's data names and Apple's applications sold apart.
    static AppleNames kept();
    // kept() and what this Mac names below `root` ("" for the Mac itself): the applications of
    // /System/Applications and Apple's in /Applications, the bundles of /System/Library/CoreServices
    // and the system's frameworks, the system's launch daemons and agents and the programs they
    // start. Read through the safe reader, a bounded number of small files; blocking.
    static AppleNames read(const QString &root = {});

    // Whether an entry name (lower-cased) answers to one of them: as it stands, without its last
    // extension, or below one of the namespaces. `own`, an Apple application's own name, is not
    // counted among the applications'.
    bool owns(const QString &lowerEntry, const QString &own = {}) const;
};

// What a bundle's signature proves, for the data it may claim.
struct AppSignature {
    bool trusted = false;        // Apple's or a developer's, valid, as a whole bundle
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
    // never offered to another by the name rule. One with the same identifier claims all that the
    // identifier names, unless `signature` shows one maker signed both.
    QStringList applications;
    // Apple's names: nothing answering to one is offered, by any rule, but to Apple's own.
    AppleNames appleNames = AppleNames::kept();

    static Places current();
};

// What the application keeps outside its bundle, largest first; an item found by the name rule
// alone has `byNameOnly` set. Its identifier reaches beyond its own container only under a trusted
// signature; Apple's application is named by its signed Info.plist, not by its folder. Nothing for an application in
// Apple's namespace without Apple's signature, and nothing in Apple's namespace or answering to Apple's names for any
// other; an identifier that is no reverse-DNS name, or one of Apple's names, finds only its container (and the groups
// its signature names). A group container only when the signature's entitlements name it or it is the identifier behind
// the signature's own team prefix. Never fails.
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
