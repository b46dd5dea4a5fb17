#include "Packages.h"

#include "Bundle.h"
#include "Fd.h"
#include "PropertyList.h"
#include "UntrustedFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Extensions of the folders macOS treats as packages (bundles, libraries, documents), lower case, sorted.
constexpr std::array<std::string_view, 43> packageExtensions = {
    "aaxplugin",     "action",       "aplibrary",  "app",           "appex",    "band",        "bundle", "component",
    "dsym",          "fcpbundle",    "framework",  "imovielibrary", "kext",     "key",         "logicx", "lrlibrary",
    "mdimporter",    "mlmodelc",     "mpkg",       "musiclibrary",  "nib",      "numbers",     "pages",  "photolibrary",
    "photoslibrary", "pkg",          "playground", "plugin",        "prefpane", "qlgenerator", "rtfd",   "saver",
    "scptd",         "sparsebundle", "tvlibrary",  "vst",           "vst3",     "wdgt",        "wflow",  "xcarchive",
    "xcodeproj",     "xcworkspace",  "xpc",
};

constexpr std::size_t longestExtension = 13;

static_assert(std::is_sorted(packageExtensions.begin(), packageExtensions.end()));

// A file system's names are at most 255 bytes: no extension of a name is longer.
constexpr std::size_t longestDeclared = 255;

// Bounds of one reading of the application folders: a folder filled by one program must not hold
// a scan up for long. A Mac has a few hundred applications, each Info.plist a few kilobytes.
constexpr int mostBundles = 4096;
constexpr qint64 mostBytes = 256 * 1024 * 1024;
constexpr int mostEntries = 65536;

// The extension of a folder name: after its last ".", which does not begin the name.
std::string_view extensionOf(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

// An extension as declarations and names are compared: case folded.
std::string folded(std::string_view extension)
{
    std::string text(extension);
    bool ascii = true;
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
    }
    if (ascii)
        return text;
    return QString::fromUtf8(extension.data(), qsizetype(extension.size())).toCaseFolded().toUtf8().toStdString();
}

// A string or an array of strings, as type declarations write one or many.
QStringList strings(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    QStringList found;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList()) {
            if (item.typeId() == QMetaType::QString)
                found.append(item.toString());
        }
    }
    return found;
}

// LSTypeIsPackage as applications write it: a boolean, and in older lists "YES" or 1.
bool isTrue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
               || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
    }
    default:
        return false;
    }
}

// A declared extension that a folder's name can end in: "*" (any file) and names with a dot or a
// slash are none.
bool isExtension(const QString &extension)
{
    return !extension.isEmpty() && extension != QLatin1String("*") && !extension.contains(u'.')
           && !extension.contains(u'/') && !extension.contains(QChar(0))
           && std::size_t(extension.toUtf8().size()) <= longestDeclared;
}

// The names of a folder's entries that are folders themselves (a link to a folder is passed over)
// and are not hidden, the folder opened without following a link. Each entry looked at spends one
// of `budget`: a folder filled with entries by one program holds the reading up only so long.
std::vector<std::string> foldersIn(const std::string &folder, int &budget)
{
    std::vector<std::string> found;
    const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid() || budget <= 0)
        return found;
    const int copy = ::dup(fd.get());
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return found;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (--budget < 0)
            break;
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder)
            found.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

bool isApplicationName(std::string_view name)
{
    const std::string_view extension = extensionOf(name);
    return extension.size() == 3 && folded(extension) == "app";
}

} // namespace

namespace Packages {

bool isPackageName(std::string_view folderName)
{
    const std::string_view extension = extensionOf(folderName);
    if (extension.empty() || extension.size() > longestExtension)
        return false;
    char lower[longestExtension];
    std::transform(extension.begin(), extension.end(), lower,
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return std::binary_search(packageExtensions.begin(), packageExtensions.end(),
                              std::string_view(lower, extension.size()));
}

bool Rule::isPackageName(std::string_view folderName) const
{
    if (Packages::isPackageName(folderName))
        return true;
    if (declared.empty())
        return false;
    const std::string_view extension = extensionOf(folderName);
    if (extension.empty() || extension.size() > longestDeclared)
        return false;
    // Most names are short and ASCII: folded in place, without an allocation per folder.
    char lower[32];
    if (extension.size() <= sizeof lower && std::none_of(extension.begin(), extension.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        })) {
        std::transform(extension.begin(), extension.end(), lower,
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return std::binary_search(declared.begin(), declared.end(), std::string_view(lower, extension.size()));
    }
    return std::binary_search(declared.begin(), declared.end(), folded(extension));
}

bool Rule::isPackage(int parentFd, const char *name, std::string_view folderName) const
{
    return isPackageName(folderName) || (bundleShape && hasBundleShape(parentFd, name));
}

bool hasBundleShape(int parentFd, const char *name)
{
    std::string path(name);
    path += "/Contents/Info.plist";
    struct stat info {};
    if (::fstatat(parentFd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    // Only a folder known to lack it is no bundle: one that cannot be searched may be one.
    return errno != ENOENT && errno != ENOTDIR;
}

std::vector<std::string> declaredExtensions(const QList<QVariant> &infoPlists)
{
    struct Type {
        QStringList conformsTo; // folded identifiers
        QStringList extensions;
    };
    const auto key = [](const QString &identifier) { return identifier.trimmed().toCaseFolded(); };
    // The types of the system that are packages; an application's types reach them by conforming.
    QSet<QString> packageTypes{QStringLiteral("com.apple.package"), QStringLiteral("com.apple.bundle"),
                               QStringLiteral("com.apple.application-bundle"), QStringLiteral("com.apple.framework"),
                               QStringLiteral("com.apple.plugin")};
    QHash<QString, QList<Type>> types; // by folded identifier; one type may be declared by several
    QSet<QString> extensions;

    for (const QVariant &info : infoPlists) {
        if (info.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = info.toMap();
        for (const QVariant &item : map.value(QStringLiteral("CFBundleDocumentTypes")).toList()) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap document = item.toMap();
            if (!isTrue(document.value(QStringLiteral("LSTypeIsPackage"))))
                continue;
            for (const QString &extension : strings(document.value(QStringLiteral("CFBundleTypeExtensions"))))
                extensions.insert(extension);
            for (const QString &identifier : strings(document.value(QStringLiteral("LSItemContentTypes"))))
                packageTypes.insert(key(identifier));
        }
        for (const char *list : {"UTExportedTypeDeclarations", "UTImportedTypeDeclarations"}) {
            for (const QVariant &item : map.value(QLatin1String(list)).toList()) {
                if (item.typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariantMap declaration = item.toMap();
                const auto identifier = PropertyList::string(declaration, QStringLiteral("UTTypeIdentifier"));
                if (!identifier || identifier->trimmed().isEmpty())
                    continue;
                Type type;
                for (const QString &other : strings(declaration.value(QStringLiteral("UTTypeConformsTo"))))
                    type.conformsTo.append(key(other));
                const auto tags = PropertyList::dictionary(declaration, QStringLiteral("UTTypeTagSpecification"));
                if (tags)
                    type.extensions = strings(tags->value(QStringLiteral("public.filename-extension")));
                types[key(*identifier)].append(type);
            }
        }
    }

    // Which declared types are packages: those that conform to one, found from the packages
    // outwards, each type once, so that no chain or cycle of declarations costs more than its length.
    QHash<QString, QStringList> conformers; // identifier → the declared types that conform to it
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        for (const Type &type : it.value()) {
            for (const QString &other : type.conformsTo)
                conformers[other].append(it.key());
        }
    }
    std::deque<QString> waiting(packageTypes.cbegin(), packageTypes.cend());
    while (!waiting.empty()) {
        const QString identifier = std::move(waiting.front());
        waiting.pop_front();
        for (const QString &conformer : conformers.value(identifier)) {
            if (!packageTypes.contains(conformer)) {
                packageTypes.insert(conformer);
                waiting.push_back(conformer);
            }
        }
    }
    for (const QString &identifier : packageTypes) {
        for (const Type &type : types.value(identifier)) {
            for (const QString &extension : type.extensions)
                extensions.insert(extension);
        }
    }

    std::vector<std::string> found;
    for (const QString &extension : extensions) {
        if (isExtension(extension))
            found.push_back(folded(extension.toUtf8().toStdString()));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

QStringList applicationFolders(const QString &home)
{
    QStringList folders{QStringLiteral("/Applications"), QStringLiteral("/System/Applications"),
                        QStringLiteral("/System/Library/CoreServices")};
    if (!home.isEmpty())
        folders.append(QDir::cleanPath(home) + QStringLiteral("/Applications"));
    return folders;
}

std::vector<std::string> declaredBy(const QStringList &folders)
{
    QList<QVariant> infos;
    int bundles = 0;
    qint64 bytes = 0;
    int entries = mostEntries;
    const auto read = [&](const std::string &bundle) {
        if (bundles >= mostBundles || bytes >= mostBytes)
            return;
        ++bundles;
        const UntrustedFile::Result file =
            UntrustedFile::read(QFile::decodeName(QByteArray::fromStdString(bundle + "/Contents/Info.plist")),
                                std::min(Bundle::infoPlistLimit, mostBytes - bytes), UntrustedFile::Links::Refuse);
        if (!file.ok())
            return;
        bytes += file.bytes.size();
        PropertyList::Parsed parsed = PropertyList::parse(file.bytes);
        if (parsed.ok())
            infos.append(std::move(parsed.value));
    };
    for (const QString &folder : folders) {
        const std::string base = QFile::encodeName(QDir::cleanPath(folder)).toStdString();
        for (const std::string &name : foldersIn(base, entries)) {
            const std::string path = base + '/' + name;
            if (isApplicationName(name)) {
                read(path);
                continue;
            }
            for (const std::string &inner : foldersIn(path, entries)) {
                if (isApplicationName(inner))
                    read(path + '/' + inner);
            }
        }
    }
    return declaredExtensions(infos);
}

Rule rule(const QString &home, bool bundleShape) { return {declaredBy(applicationFolders(home)), bundleShape}; }

} // namespace Packages
