#include "SystemCaches.h"

#include "AdminScripts.h"
#include "FileScanner.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>

namespace SystemCaches {

QString prompt() { return QStringLiteral("Clearnook möchte die System-Caches messen."); }

QString skippedFolder(const std::optional<QString> &userCacheFolder)
{
    if (!userCacheFolder)
        return QStringLiteral("-");
    QString folder = *userCacheFolder;
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    if (folder.startsWith(QLatin1String("/var/")))
        folder.prepend(QLatin1String("/private"));
    return folder;
}

QString measurementScript(const QString &skipped)
{
    const QStringList lines = {
        // What an earlier removal cut short left aside is back under its name before it is measured.
        AdminScripts::restoreStep(),
        QStringLiteral("for p in /Library/Caches/* /Library/Logs/* /private/var/folders/*/*/C/* ")
            + FileScanner::allowedSystemFolderCaches.join(QLatin1Char(' ')) + QStringLiteral("; do"),
        QStringLiteral("  case \"$p\" in ") + AdminScripts::quote(skipped) + QStringLiteral("*) continue;; esac"),
        QStringLiteral("  [ -e \"$p\" ] || continue"),
        // Another user may have turned a folder on the way into a link: its target is not junk.
        QStringLiteral("  d=${p%/*}; [ \"$(cd -P -- \"$d\" 2>/dev/null && pwd -P)\" = \"$d\" ] || continue"),
        // The first line of du's answer: a name with a line break spans several.
        QStringLiteral("  s=$(du -sk -- \"$p\" 2>/dev/null | head -n 1 | cut -f1)"),
        QStringLiteral("  f=$(stat -f %Sf -- \"$p\" 2>/dev/null)"),
        // What the removal checks again: it acts on this entry only.
        QStringLiteral("  i=$(stat -f ") + AdminScripts::quote(AdminScripts::identityFormat())
            + QStringLiteral(" -- \"$p\" 2>/dev/null)"),
        QStringLiteral("  printf '%s\\t%s\\t%s\\t%s\\000' \"$s\" \"$f\" \"$i\" \"$p\""),
        QStringLiteral("done"),
    };
    return lines.join(QLatin1Char('\n'));
}

namespace {

// A size in KiB given as decimal digits, in bytes; absent when it is not one or does not fit.
std::optional<qint64> bytesOf(const QString &kibibytes)
{
    if (kibibytes.isEmpty()
        || !std::all_of(kibibytes.begin(), kibibytes.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qulonglong value = kibibytes.toULongLong(&ok);
    if (!ok || value > qulonglong(std::numeric_limits<qint64>::max() / 1024))
        return std::nullopt;
    return qint64(value) * 1024;
}

// osascript turns a line feed into a carriage return, and bytes that are not UTF-8 become U+FFFD:
// such a path no longer names the entry that was measured. A tab comes back as it was.
bool isFaithfulPath(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && std::none_of(path.begin(), path.end(), [](QChar c) {
               return (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
                      || c == QChar::ReplacementCharacter;
           });
}

} // namespace

QList<FileItem> parse(const QString &output)
{
    return parse(output, [](const QString &path) { return FileScanner::isAllowedSystemJunkPath(path); });
}

QList<FileItem> parse(const QString &output, const std::function<bool(const QString &)> &isAllowed)
{
    QList<FileItem> items;
    for (const QString &record : output.split(QChar(0), Qt::SkipEmptyParts)) {
        const qsizetype first = record.indexOf(QLatin1Char('\t'));
        const qsizetype second = first < 0 ? -1 : record.indexOf(QLatin1Char('\t'), first + 1);
        const qsizetype third = second < 0 ? -1 : record.indexOf(QLatin1Char('\t'), second + 1);
        if (third < 0)
            continue;
        const QString size = record.left(first);
        const QString flags = record.mid(first + 1, second - first - 1);
        const auto seen = AdminScripts::identityFromStat(record.mid(second + 1, third - second - 1));
        const QString path = record.mid(third + 1);
        if (!seen)
            continue;
        if (flags.isEmpty() || path.isEmpty())
            continue;
        const auto bytes = bytesOf(size);
        if (!bytes || *bytes < 1024 * 1024)
            continue;
        static constexpr std::array<const char *, 4> protection = {"restricted", "sunlnk", "schg", "uchg"};
        const bool isProtected = std::any_of(protection.begin(), protection.end(), [&flags](const char *name) {
            return flags.contains(QLatin1String(name));
        });
        if (isProtected || !isFaithfulPath(path) || !isAllowed(path))
            continue;
        FileItem item;
        item.url = path;
        item.name = FileScanner::friendlyName(path);
        item.location = path.startsWith(QLatin1String("/Library/Logs")) ? QStringLiteral("System-Protokolle")
                                                                        : QStringLiteral("System-Caches");
        item.size = *bytes;
        item.needsAdmin = true;
        item.seen = *seen;
        if (path.endsWith(QLatin1String("com.apple.coresymbolicationd")))
            item.note = QStringLiteral("Damit macht macOS Absturzberichte lesbar. Wächst durch Abstürze und Xcode – "
                                       "wird bei Bedarf neu angelegt.");
        items.append(std::move(item));
    }
    FileScanner::sortLargestFirst(items);
    return items;
}

} // namespace SystemCaches
