/*
 * Finds the junk that needs rules of its own: per-user temporary folders, container caches, the
 * shared Library folders, developer data and device backups. Each scanner comes as a pair, one
 * that fills in the real folders and one that takes them as arguments and does the work: it
 * measures, drops what is too small and sorts by size. Temporary, container and system rows must
 * also pass isRemovable. Container identifiers become application names through appName and
 * applicationFor, which share a per-thread store as long as an ApplicationLookups lives.
 * isAllowedSystemJunkPath serves the removal, which asks it before a path goes into a root script.
 */
#include "FileScanner.h"
#include "FileWalk.h"

#include "AdminScripts.h"
#include "AppIdentity.h"
#include "DateText.h"
#include "FileFlags.h"
#include "PropertyList.h"
#include "Shell.h"
#include "SystemConfiguration.h"
#include "Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace FileScanner {

namespace {

// The installed applications of the scan running on this thread: every bundle claiming each
// identifier, read on first use, and which of them proved to be the application, decided at the
// first look-up of that identifier (a signature is read only for what a scan asks about).
struct ScanApplications {
    // Absent means not read yet; an empty table means read and nothing found. Without that
    // difference a Mac with no match would be read again at each look-up.
    std::optional<QHash<QString, QStringList>> claimants;
    // The inner optional keeps negative answers too, so an identifier without an application is
    // decided only once.
    QHash<QString, std::optional<QString>> chosen;
};
// Null outside a scan, and applicationFor then asks AppIdentity directly. Being per thread it
// needs no lock, but each worker has to make its own ApplicationLookups.
thread_local ScanApplications *scanApplications = nullptr;

// A protection flag that forbids removing an entry: locked, append-only, restricted, no-unlink.
constexpr std::uint32_t protectionFlags = FileFlags::userImmutable | FileFlags::userAppend | FileFlags::systemImmutable
                                          | FileFlags::systemAppend | FileFlags::restricted | FileFlags::systemNoUnlink;
// Stops the build when one of the six constants changes the combined mask.
static_assert(protectionFlags == 0x1E0006);

// Absent both for an entry that cannot be read and for one without a date; callers show the row
// without a date in either case.
std::optional<QDateTime> modificationDate(const QString &path)
{
    const auto values = sizeValues(path);
    return values ? values->modified : std::nullopt;
}

// The direct, non-hidden entries of `folder` in byte order of their names; none when it cannot be
// listed.
QStringList visibleEntries(const QString &folder)
{
    auto names = FileWalk::names(folder);
    if (!names)
        return {};
    // front() needs a non-empty name, which a directory entry has. The names are filtered before
    // any path text is made for them.
    std::erase_if(*names, [](const std::string &name) { return name.front() == '.'; });
    QStringList paths;
    for (const std::string &name : *names)
        paths << folder + QLatin1Char('/') + QString::fromStdString(name);
    return paths;
}

// Each component of `components` below `base` is a real folder, not a link to one.
bool foldersWithoutLinks(const QString &base, const QStringList &components)
{
    // Tests one level at a time from the top: for Containers, x, Data it looks at base/Containers,
    // then base/Containers/x, then base/Containers/x/Data. lstat reports a link as a link, so
    // S_ISDIR is false for it even when it leads to a folder. `base` itself is not tested.
    QString path = base;
    for (const QString &component : components) {
        path += QLatin1Char('/') + component;
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

QString lastComponent(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Plain pointers, so that the table can be constexpr; the texts are UTF-8 and converted on use. A
// null `folder` marks the entry that lies outside the Developer folder.
struct DeveloperFolder {
    const char *folder;
    const char *location;
    const char *note;
};

// Rows of one developer folder whose size is above 999,999 bytes.
void folderChildren(const QString &folder, const QString &label, const QString &note, QList<FileItem> &into)
{
    // Each entry is walked whole to get its size; the date is read only for the rows that are
    // kept. An entry without a size is passed over like a small one.
    for (const QString &path : visibleEntries(folder)) {
        const auto size = folderSize(path);
        // The same floor as in the other scanners, written the other way round: 999,999 bytes are
        // dropped and 1,000,000 are kept.
        if (!size || *size <= 999'999)
            continue;
        FileItem item;
        item.url = path;
        item.name = lastComponent(path);
        item.location = label;
        item.size = *size;
        item.modified = modificationDate(path);
        item.note = note;
        into.append(std::move(item));
    }
}

} // namespace

ApplicationLookups::ApplicationLookups()
{
    // Look-ups already open on this thread stay in use, together with what they have read so far.
    if (!scanApplications)
        scanApplications = new ScanApplications;
}

// Has to run on the thread that made the look-ups, since the pointer is per thread. Setting it to
// null matters on pool threads: the next task there would otherwise reach the freed store.
ApplicationLookups::~ApplicationLookups()
{
    delete scanApplications;
    scanApplications = nullptr;
}

// Answers from the store when a scan runs on this thread: first the decisions already made, then
// the table of claimants. AppIdentity is asked to choose only when at least one bundle claims the
// identifier.
std::optional<QString> applicationFor(const QString &identifier)
{
    if (!scanApplications)
        return AppIdentity::application(identifier);
    // A hit may itself be empty, meaning that this identifier was looked up before and has no
    // application.
    if (const auto known = scanApplications->chosen.constFind(identifier); known != scanApplications->chosen.cend())
        return *known;
    if (!scanApplications->claimants)
        scanApplications->claimants = Workspace::installedApplications();
    const auto found = scanApplications->claimants->constFind(identifier);
    const std::optional<QString> application =
        found == scanApplications->claimants->cend() ? std::nullopt : AppIdentity::chosen(identifier, *found);
    scanApplications->chosen.insert(identifier, application);
    return application;
}

// Reads one folder name from the system. A result below 1 or an empty text means there is none.
// "/var/folders/ab/cd/C/" comes back as "/var/folders/ab/cd/C"; a lone "/" is kept, because the
// trimming stops at one character.
std::optional<QString> darwinFolder(int name)
{
    std::array<char, 1024> buffer{};
    if (SystemConfiguration::confstr(name, buffer.data(), buffer.size()) < 1 || buffer[0] == '\0')
        return std::nullopt;
    QString path = QFile::decodeName(buffer.data());
    // The system writes the folder with a trailing "/"; entries are appended with one of their own.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Goes from the entry to its surroundings: it must exist, carry no protecting flag or attribute
// and, for the user's own removals, belong to this user in a writable folder. An entry that cannot
// be examined counts as not removable.
bool isRemovable(const QString &path, bool needsAdmin)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    if (::lstat(encoded.constData(), &info) != 0)
        return false;
    if (FileFlags::flags(path) & protectionFlags)
        return false;
    if (FileFlags::hasRootlessAttribute(path))
        return false;
    // Root is not held back by owner or folder rights, so only the protection marks tested above
    // count for it.
    if (needsAdmin)
        return true;
    if (info.st_uid != ::getuid())
        return false;
    // Removing an entry writes to its parent folder, so that is what gets tested. "/a/b" gives
    // "/a"; "/a" has its slash at 0 and gives "/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    // access() judges by the real user id, the same one that getuid returned for the owner test.
    return ::access(QFile::encodeName(parent).constData(), W_OK) == 0;
}

std::optional<QString> appName(const QString &identifier) { return appName(identifier, &applicationFor); }

// Shortens the identifier from the end until an application answers.
// "group.ABCDE12345.com.example.app.share" loses "group." and the team prefix, then
// "com.example.app.share", "com.example.app" and "com.example" are looked up. The longest match
// wins, so an extension finds its own application before a more general one.
std::optional<QString> appName(const QString &identifier,
                               const std::function<std::optional<QString>(const QString &)> &lookup)
{
    QString rest = identifier;
    if (rest.startsWith(QLatin1String("group.")))
        rest = rest.mid(6);
    // A developer team's prefix: ten uppercase letters or digits and a dot.
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // Counted in code points, so a character stored as two UTF-16 units still counts as one of
        // the ten. With nine or eleven characters the first piece stays part of the identifier.
        const QList<uint> prefix = rest.left(dot).toUcs4();
        const bool isTeam = prefix.size() == 10 && std::all_of(prefix.begin(), prefix.end(), [](uint c) {
                                return QChar::isUpper(char32_t(c)) || QChar::isNumber(char32_t(c));
                            });
        if (isTeam)
            rest = rest.mid(dot + 1);
    }
    QStringList pieces = rest.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Stops at two pieces: a lone "com" would name no particular application.
    while (pieces.size() >= 2) {
        if (const auto application = lookup(pieces.join(QLatin1Char('.'))))
            return QFileInfo(*application).fileName().remove(QLatin1String(".app"));
        pieces.removeLast();
    }
    return std::nullopt;
}

bool isAllowedSystemJunkPath(const QString &path)
{
    return isAllowedSystemJunkPath(path, &AdminScripts::isSafeAdminPath);
}

// Three ways in, tried in turn: the fixed list, the given test for administrator paths, and the
// shape of a per-user cache entry. A null character is refused in the last one because a C string
// would end there and name a shorter path than the one tested.
bool isAllowedSystemJunkPath(const QString &path, const std::function<bool(const QString &)> &isSafeAdminPath)
{
    // An exact match only; a path below a listed folder has to pass one of the other tests.
    if (allowedSystemFolderCaches.contains(path))
        return true;
    if (isSafeAdminPath(path))
        return true;
    // Only an entry inside the C folder of a per-user folder, written plainly: no empty, "." or
    // ".." component that would lead the removal elsewhere.
    if (!path.startsWith(QLatin1String("/private/var/folders/")) || path.contains(QChar(0)))
        return false;
    // "/private/var/folders/ab/cd/C/x" gives private, var, folders, ab, cd, C, x: seven pieces
    // with "C" at index 5. The C folder itself has six and is refused. mid(1) drops the leading
    // slash, which would otherwise give an empty first piece and shift the rest.
    const QStringList pieces = path.mid(1).split(QLatin1Char('/'));
    if (pieces.size() < 7 || pieces[5] != QLatin1String("C"))
        return false;
    // A trailing "/" leaves an empty last piece and is refused here too.
    return std::none_of(pieces.begin(), pieces.end(), [](const QString &piece) {
        return piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String("..");
    });
}

// A folder that the system does not name is left out; without both, the result is an empty list.
QList<FileItem> temporaryItems()
{
    QList<LabelledFolder> roots;
    if (const auto cache = darwinFolder(SystemConfiguration::darwinUserCacheDir))
        roots.append({QStringLiteral("Zwischenspeicher von macOS"), *cache});
    if (const auto temporary = darwinFolder(SystemConfiguration::darwinUserTempDir))
        roots.append({QStringLiteral("Temporäre Dateien"), *temporary});
    return temporaryItems(roots, ownBundleIdentifier());
}

QList<FileItem> temporaryItems(const QList<LabelledFolder> &roots, const QString &ownIdentifier)
{
    QList<FileItem> kept;
    for (const LabelledFolder &root : roots) {
        for (FileItem &item : children(root.path, root.label)) {
            // children already leaves out the folder named exactly like the program; the prefix
            // also catches longer names such as the identifier followed by ".helper". The size is
            // at hand and is tested before isRemovable, which has to ask the file system. 100,000
            // bytes are kept, 99,999 are not.
            if (lastComponent(item.url).startsWith(ownIdentifier) || item.size < 100'000
                || !isRemovable(item.url, false))
                continue;
            kept.append(std::move(item));
        }
    }
    // Each root's rows arrive in order, but rows of the second root may be larger than the last
    // ones of the first.
    sortLargestFirst(kept);
    return kept;
}

QList<FileItem> appContainerCaches()
{
    return appContainerCaches(home() + QStringLiteral("/Library"), ownBundleIdentifier());
}

QList<FileItem> appContainerCaches(const QString &libraryFolder, const QString &ownIdentifier)
{
    QList<FileItem> items;
    // Takes the way to the folder as separate components, so that each level can be tested for
    // links before the path is put together and measured.
    const auto add = [&](const QStringList &components, const QString &identifier) {
        // A container that is a link, or holds one on the way, would empty another folder.
        if (!foldersWithoutLinks(libraryFolder, components))
            return;
        const QString url = libraryFolder + QLatin1Char('/') + components.join(QLatin1Char('/'));
        const auto size = folderSize(url);
        if (!size || *size < 1'000'000 || !isRemovable(url, false))
            return;
        FileItem item;
        item.url = url;
        // Without a matching application the row shows the container's folder name.
        item.name = appName(identifier).value_or(identifier);
        item.location = QStringLiteral("App-Caches");
        item.size = *size;
        item.modified = modificationDate(url);
        // Makes removeJunk empty the folder and leave it standing, so the application still finds
        // its Caches folder.
        item.contentsOnly = true;
        items.append(std::move(item));
    };
    // Gives an empty list when the folder cannot be read. Hidden names and plain files come along
    // too; they drop out in `add`, where the way down to Caches has to consist of real folders.
    const auto namesIn = [&](const QString &folder) {
        const auto names =
            FileWalk::names(libraryFolder + QLatin1Char('/') + folder).value_or(std::vector<std::string>{});
        QStringList texts;
        for (const std::string &name : names)
            texts << QString::fromStdString(name);
        return texts;
    };
    const QString containers = QStringLiteral("Containers");
    for (const QString &name : namesIn(containers)) {
        if (name != ownIdentifier)
            add({containers, name, QStringLiteral("Data"), QStringLiteral("Library"), QStringLiteral("Caches")}, name);
    }
    const QString groups = QStringLiteral("Group Containers");
    // Group containers have no "Data" level. Their names often begin with "group." or a team
    // prefix, which appName strips before it looks for the application.
    for (const QString &name : namesIn(groups))
        add({groups, name, QStringLiteral("Library"), QStringLiteral("Caches")}, name);
    sortLargestFirst(items);
    return items;
}

QList<FileItem> systemJunkItems()
{
    return systemJunkItems({{QStringLiteral("System-Caches"), QStringLiteral("/Library/Caches")},
                            {QStringLiteral("System-Protokolle"), QStringLiteral("/Library/Logs")}},
                           &AdminScripts::isSafeAdminPath);
}

QList<FileItem> systemJunkItems(const QList<LabelledFolder> &roots,
                                const std::function<bool(const QString &)> &isSafeAdminPath)
{
    QList<FileItem> kept;
    for (const LabelledFolder &root : roots) {
        for (FileItem &item : children(root.path, root.label)) {
            // The given path test keeps out what the root script would refuse later. isRemovable
            // is asked with administrator rights, so a foreign owner does not matter here, but a
            // protection flag still does.
            if (item.size < 100'000 || !isSafeAdminPath(item.url) || !isRemovable(item.url, true))
                continue;
            // Sends the row to the root script in removeJunk and keeps it out of the Trash loop.
            item.needsAdmin = true;
            kept.append(std::move(item));
        }
    }
    sortLargestFirst(kept);
    return kept;
}

QList<FileItem> developerItems() { return developerItems(home()); }

QList<FileItem> developerItems(const QString &homePath)
{
    // The second text becomes the row's location and the third its note. Two folders share
    // "Simulator-Caches", so their rows appear under one location.
    static constexpr std::array<DeveloperFolder, 8> folders{{
        {"Xcode/DerivedData", "Xcode-Zwischenstände", "Wird beim nächsten Bauen neu angelegt."},
        {"Xcode/iOS DeviceSupport", "iPhone-Daten von Xcode",
         "Legt Xcode neu an, wenn du das iPhone wieder anschließt (dauert dann ein paar Minuten)."},
        {"CoreSimulator/Caches", "Simulator-Caches", "Wird bei Bedarf neu angelegt."},
        {"Xcode/UserData/Previews", "Xcode-Vorschauen", "Daten der SwiftUI-Vorschau. Wird bei Bedarf neu angelegt."},
        {"Xcode/DocumentationCache", "Xcode-Dokumentation",
         "Zwischenspeicher der Xcode-Hilfe. Wird bei Bedarf neu geladen."},
        {"Xcode/Products", "Xcode-Produkte", "Fertig gebaute Apps aus Xcode. Werden beim nächsten Bauen neu angelegt."},
        {"CoreSimulator/Temp", "Simulator-Caches", "Temporäre Dateien der Simulatoren."},
        {nullptr, "Xcode-Protokolle", "Protokolle der Simulatoren. Werden nicht mehr gebraucht."},
    }};
    const QString developer = homePath + QStringLiteral("/Library/Developer");
    QList<FileItem> items;
    for (const DeveloperFolder &entry : folders) {
        // The last folder lies in the home folder itself.
        const QString folder = entry.folder ? developer + QLatin1Char('/') + QString::fromUtf8(entry.folder)
                                            : homePath + QStringLiteral("/Library/Logs/CoreSimulator");
        folderChildren(folder, QString::fromUtf8(entry.location), QString::fromUtf8(entry.note), items);
    }

    const QString archiveNote = QStringLiteral("Fertiges Archiv einer App-Version. Nur löschen, wenn du diese "
                                               "Version nicht mehr hochladen oder verteilen willst.");
    // Archives lie one level deeper than the other data, inside folders by date. Going through
    // those first gives each archive a row of its own, so a single version can be removed without
    // the others of that day.
    for (const QString &dateFolder : visibleEntries(developer + QStringLiteral("/Xcode/Archives")))
        folderChildren(dateFolder, QStringLiteral("Xcode-Archive"), archiveNote, items);

    const QString npm = homePath + QStringLiteral("/.npm/_cacache");
    // The whole cache is one row, since its entries are not measured singly, and it carries no
    // date. The size exists only inside this condition, so a missing folder adds nothing.
    if (const auto size = folderSize(npm); size && *size > 999'999) {
        FileItem item;
        item.url = npm;
        item.name = QStringLiteral("npm-Cache");
        item.location = QStringLiteral("Entwickler-Werkzeuge");
        item.size = *size;
        item.note = QStringLiteral("Zwischenspeicher von npm. Wird bei Bedarf neu geladen.");
        items.append(std::move(item));
    }
    // Brings the rows of all folders, the archives and the npm cache into one order by size; until
    // here they stand in the order of the table.
    sortLargestFirst(items);
    return items;
}

QList<FileItem> iosBackups() { return iosBackups(home()); }

// One row per backup folder of at least 1,000,000 bytes. Name and date come from the backup's own
// Info.plist; when that cannot be read the row still appears, with a general name and no date.
QList<FileItem> iosBackups(const QString &homePath)
{
    const QString warning = QStringLiteral("Löschst du es, ist dieses Backup weg. Nur löschen, wenn du es nicht mehr "
                                           "brauchst – etwa weil das Gerät in iCloud sichert.");
    QList<FileItem> items;
    for (const QString &path :
         visibleEntries(homePath + QStringLiteral("/Library/Application Support/MobileSync/Backup"))) {
        const auto size = folderSize(path);
        if (!size || *size < 1'000'000)
            continue;
        QString device = QStringLiteral("Gerät");
        std::optional<QDateTime> date;
        const auto info = PropertyList::readFile(path + QStringLiteral("/Info.plist"));
        // A readable property list may hold something other than a dictionary; then the defaults
        // set above stay.
        if (info.ok() && info.value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap values = info.value.toMap();
            // The later key wins: with "Display Name" A and "Device Name" B the row reads "Backup
            // von B". A value that is not a text is passed over and leaves the earlier name.
            for (const QString &key : {QStringLiteral("Display Name"), QStringLiteral("Device Name")}) {
                const QVariant name = values.value(key);
                if (name.typeId() == QMetaType::QString)
                    device = name.toString();
            }
            const QVariant last = values.value(QStringLiteral("Last Backup Date"));
            if (last.typeId() == QMetaType::QDateTime)
                date = last.toDateTime();
        }
        FileItem item;
        item.url = path;
        item.name = QStringLiteral("Backup von ") + device;
        item.location = QStringLiteral("iOS-Geräte-Backups");
        item.size = *size;
        // The date of the last backup, not that of the folder; it stays absent when the list does
        // not give one, and the note then holds only the warning.
        item.modified = date;
        item.note =
            date ? QStringLiteral("Vom ") + DateText::longWithTime(*date) + QStringLiteral(". ") + warning : warning;
        items.append(std::move(item));
    }
    sortLargestFirst(items);
    return items;
}

} // namespace FileScanner
