#pragma once

#include "TestFiles.h"
#include "TestTime.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QString>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

// What may change on the disk between a scan and the click that removes what it found, for the
// removal tests of every engine: a link in the place of the item or of a folder above it, another
// entry of the same name, a FIFO. And a fingerprint of a folder of the user's, to show that
// nothing behind such a link was touched.
namespace ChangedAfterScan {

// For a file also: rewritten in place (its inode kept), or deleted and made anew under its name
// with the inode number the file system hands out again.
enum class Change { ItemIsLink, AncestorIsLink, ReplacedBySameName, ReplacedByFifo, RewrittenInPlace, MadeAnew };

// Every entry below `folder` (itself not followed into links) with its inode and the digest of
// its content, or the link's target.
inline QMap<QString, QByteArray> fingerprint(const QString &folder)
{
    QMap<QString, QByteArray> prints;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        QByteArray print = QByteArray::number(quint64(info.st_ino)) + ' ';
        if (S_ISLNK(info.st_mode))
            print += QFile::encodeName(QFile::symLinkTarget(path));
        else if (S_ISREG(info.st_mode))
            print += QCryptographicHash::hash(TestFiles::readFile(path), QCryptographicHash::Sha256).toHex();
        prints.insert(path, print);
    }
    return prints;
}

// Inode and digest of the entry at `path` and of everything below it, by path inside it.
inline QMap<QString, QByteArray> entryPrint(const QString &path)
{
    QMap<QString, QByteArray> prints;
    const auto below = fingerprint(path);
    for (auto it = below.cbegin(); it != below.cend(); ++it)
        prints.insert(it.key().mid(path.size()), it.value());
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        prints.insert(
            QString(),
            QByteArray::number(quint64(info.st_ino)) + ' '
                + (S_ISREG(info.st_mode)
                       ? QCryptographicHash::hash(TestFiles::readFile(path), QCryptographicHash::Sha256).toHex()
                       : QByteArray()));
    return prints;
}

// Moves `path` aside, so that nothing of what the scan saw is lost.
inline bool moveAside(const QString &path) { return QFile::rename(path, path + QStringLiteral(".scanned")); }

// Set by apply() when a file made anew did not get its number back in time: another program's file
// holds it (a busy machine), and the case cannot be staged now.
inline thread_local bool numberTaken = false;

// The file at `item` deleted and made anew with `content` under the inode number `number` that
// the file system hands out again. Another program may take the freed number first: it comes back
// once that one's file goes, so it is asked for again until the scaled limit; past it, false with
// numberTaken set.
inline bool makeAnewWithItsNumber(const QString &item, ino_t number, const QByteArray &content)
{
    numberTaken = false;
    QDeadlineTimer limit(TestTime::scaled(3000));
    for (int attempt = 0;; ++attempt) {
        struct stat made {};
        if (!QFile::remove(item) || !TestFiles::writeFile(item, content)
            || ::lstat(QFile::encodeName(item).constData(), &made) != 0)
            return false;
        if (made.st_ino == number)
            return true;
        if (limit.hasExpired()) {
            numberTaken = true;
            return false;
        }
        if (attempt >= 50)
            QThread::msleep(10);
    }
}

// The item at `item` changed as `change` says. For AncestorIsLink, `ancestor` (a folder above the
// item) becomes a link to a folder in `decoys` that holds the same names down to an entry like
// the item; for ItemIsLink the item becomes a link to `target`.
inline bool apply(Change change, const QString &item, const QString &ancestor, const QString &target,
                  const QString &decoys)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(item).constData(), &info) != 0)
        return false;
    const bool folder = S_ISDIR(info.st_mode);
    switch (change) {
    case Change::ItemIsLink:
        return moveAside(item) && QFile::link(target, item);
    case Change::AncestorIsLink: {
        const QString decoy = decoys + QStringLiteral("/Köder ") + QFileInfo(ancestor).fileName();
        const QString inside = decoy + item.mid(ancestor.size());
        const bool made = folder ? TestFiles::writeFile(inside + QStringLiteral("/Notiz.txt"), "keep me")
                                 : TestFiles::writeFile(inside, "keep me");
        return made && moveAside(ancestor) && QFile::link(decoy, ancestor);
    }
    case Change::ReplacedBySameName:
        return moveAside(item)
               && (folder ? TestFiles::writeFile(item + QStringLiteral("/neu.txt"), "new")
                          : TestFiles::writeFile(item, "new"));
    case Change::ReplacedByFifo:
        return moveAside(item) && ::mkfifo(QFile::encodeName(item).constData(), 0600) == 0;
    case Change::RewrittenInPlace: {
        QFile file(item);
        return !folder && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("new") == 3;
    }
    case Change::MadeAnew:
        return !folder && makeAnewWithItsNumber(item, info.st_ino, "new");
    }
    return false;
}

// The warnings logged while it lives, the program's own categories let through.
class LoggedWarnings
{
public:
    LoggedWarnings()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("clearnook.*.warning=true"));
        lines().clear();
        m_previous = qInstallMessageHandler(&keep);
    }
    ~LoggedWarnings() { qInstallMessageHandler(m_previous); }
    LoggedWarnings(const LoggedWarnings &) = delete;
    LoggedWarnings &operator=(const LoggedWarnings &) = delete;

    // Whether an item at `path` was logged as skipped.
    static bool skipped(const QString &path)
    {
        const QString start = QStringLiteral("skipped: ") + path + u' ';
        return std::any_of(lines().cbegin(), lines().cend(),
                           [&](const QString &line) { return line.startsWith(start); });
    }
    static QString text() { return lines().join(u'\n'); }

private:
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg)
            lines() << text;
    }
    QtMessageHandler m_previous;
};

inline const char *nameOf(Change change)
{
    switch (change) {
    case Change::ItemIsLink:
        return "item is a link";
    case Change::AncestorIsLink:
        return "folder above is a link";
    case Change::ReplacedBySameName:
        return "another entry of the same name";
    case Change::ReplacedByFifo:
        return "a FIFO in its place";
    case Change::RewrittenInPlace:
        return "rewritten in place";
    case Change::MadeAnew:
        return "made anew with its inode number";
    }
    return "";
}

} // namespace ChangedAfterScan

// QVERIFY of apply(), but a file made anew whose number another program holds skips its row with
// that reason: what the row checks cannot be staged on this machine now.
#define APPLY_CHANGE_AFTER_SCAN(...)                                                                           \
    do {                                                                                                       \
        if (!ChangedAfterScan::apply(__VA_ARGS__)) {                                                           \
            if (ChangedAfterScan::numberTaken)                                                                 \
                QSKIP("another program's file took the freed inode number; the file made anew cannot get it"); \
            QFAIL("the change after the scan could not be made");                                              \
        }                                                                                                      \
    } while (false)
