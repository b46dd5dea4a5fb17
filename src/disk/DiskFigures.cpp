/*
 * Derives three things from a measurement: the used space the roots leave unexplained, the one
 * item most worth showing, and the app behind a container path. The functions keep no state. The
 * folder lists and the installed apps are reached through the functions passed in, so the search
 * and the name lookup work on whatever these return.
 */
#include "DiskFigures.h"

#include "FileManager.h"

#include <QStringList>

#include <algorithm>

namespace DiskFigures {

qint64 systemAndOther(const DiskAnalyzer::Result &result)
{
    qint64 difference = 0;
    // If the subtraction overflows, the result is 0 instead of a wrapped number.
    if (__builtin_sub_overflow(result.used, result.measured, &difference))
        return 0;
    // Measured can exceed used: 500 used and 520 measured give 0, not -20.
    return std::max<qint64>(difference, 0);
}

std::optional<DiskEntry> biggest(const Lists &lists, const QString &home)
{
    QStringList excluded;
    for (const char *name : {"Pictures", "Movies", "Music", "Documents", "Downloads", "Library", "Desktop"})
        excluded.push_back(home + u'/' + QLatin1String(name));
    // What lies in the Trash is on its way out already: it is never the item to point at.
    const QString trash = home + QStringLiteral("/.Trash");
    std::optional<DiskEntry> best;
    // The seven folders are barred as entries, yet their own lists are searched, so a large item
    // inside Downloads can win where Downloads itself cannot.
    for (const QString &folder : QStringList{home, QStringLiteral("/Applications")} + excluded) {
        for (const DiskEntry &entry : lists(folder)) {
            // The strict comparison keeps the earlier of two equal sizes, so the order of the
            // folders decides ties.
            if (!excluded.contains(entry.path) && entry.path != trash && (!best || entry.size > best->size))
                best = entry;
        }
    }
    if (!best)
        return std::nullopt;
    DiskEntry current = *best;
    for (;;) {
        if (!current.isFolder || current.isPackage)
            return current;
        // The walk relies on lists being sorted largest first: only the front entry is tested.
        const QList<DiskEntry> list = lists(current.path);
        if (list.isEmpty())
            return current;
        const DiskEntry &child = list.front();
        // 6/10 of the size, remainder dropped, without overflowing for any size.
        const qint64 share = current.size / 10 * 6 + current.size % 10 * 6 / 10;
        // For a folder of 1007 bytes the share is 600 + 4 = 604: a child of 604 bytes is followed,
        // one of 603 ends the walk at the folder.
        if (child.size < share || child.kind != DiskEntry::Kind::Item)
            return current;
        current = child;
    }
}

namespace {

bool isTeamPrefix(QStringView part)
{
    return part.size() == 10
           && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isUpper() || c.isDigit(); });
}

} // namespace

// The path component after the first "Containers" or "Group Containers" is reduced to a bundle
// identifier, then shortened from the right until the lookup knows it.
std::optional<QString> appName(const QString &path, const ApplicationLookup &lookup)
{
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    const auto container = std::find_if(pieces.begin(), pieces.end(), [](const QString &piece) {
        return piece == QLatin1String("Containers") || piece == QLatin1String("Group Containers");
    });
    if (container == pieces.end() || container + 1 == pieces.end())
        return std::nullopt;
    QString identifier = *(container + 1);
    if (identifier.startsWith(QLatin1String("group.")))
        identifier.remove(0, 6);
    // This runs after "group." is gone, so "group.ABCDE12345.com.example.notes" loses both
    // prefixes and becomes "com.example.notes".
    if (const qsizetype dot = identifier.indexOf(u'.'); dot >= 0 && isTeamPrefix(QStringView(identifier).left(dot)))
        identifier.remove(0, dot + 1);
    QStringList parts = identifier.split(u'.', Qt::SkipEmptyParts);
    // "com.example.notes.share" is tried whole, then as "com.example.notes", then as
    // "com.example". A single remaining part is never looked up.
    for (; parts.size() >= 2; parts.removeLast()) {
        if (const std::optional<QString> application = lookup(parts.join(u'.')))
            return FileManager::displayName(*application).remove(QLatin1String(".app"));
    }
    return std::nullopt;
}

} // namespace DiskFigures
