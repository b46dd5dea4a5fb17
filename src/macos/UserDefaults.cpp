#include "UserDefaults.h"

#include "MacosLog.h"
#include "PropertyList.h"
#include "UntrustedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserDefaults {

QVariant toPropertyListValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::Double:
    case QMetaType::QByteArray:
    case QMetaType::LongLong:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant::fromValue(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong n = value.toULongLong();
        return n <= qulonglong(std::numeric_limits<qint64>::max()) ? QVariant::fromValue(qint64(n)) : QVariant();
    }
    case QMetaType::Float:
        return QVariant::fromValue(value.toDouble());
    case QMetaType::QDateTime:
        return QVariant::fromValue(value.toDateTime().toUTC());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &element : value.toList()) {
            const QVariant converted = toPropertyListValue(element);
            if (!converted.isValid())
                return {};
            list.append(converted);
        }
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            const QVariant converted = toPropertyListValue(it.value());
            if (!converted.isValid())
                return {};
            map.insert(it.key(), converted);
        }
        return map;
    }
    default:
        return {};
    }
}

namespace {
// Far above what the program writes; a larger file is not its defaults.
constexpr qint64 maxBytes = 4 * 1024 * 1024;

qint64 nanoseconds(const struct timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Serialises writers of the same folder's defaults (the program, its helpers, a test's own
// process). Not waited on for long: whoever holds it longer than a writer needs is not one of
// ours, and the write goes ahead.
class FolderLock
{
public:
    explicit FolderLock(const QByteArray &folder)
        : m_fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        for (int attempt = 0; m_fd >= 0 && attempt < 100; ++attempt) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                return;
            ::usleep(20 * 1000);
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // also releases the lock
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd;
};
} // namespace

Store::Store(QString path)
    : m_path(std::move(path))
{
    m_values = readFile();
}

void Store::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
    m_pending.insert(key, value);
}

void Store::remove(const QString &key)
{
    m_values.remove(key);
    m_pending.insert(key, std::nullopt);
}

Store::Stamp Store::stampNow() const
{
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino, qint64(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

QVariantMap Store::readFile()
{
    m_stamp = stampNow();
    const UntrustedFile::Result read = UntrustedFile::read(m_path, maxBytes, UntrustedFile::Links::Follow);
    if (read.problem == UntrustedFile::Problem::Missing) {
        m_status = NoError;
        return {};
    }
    if (!read.ok()) {
        qCWarning(lcMacos) << "defaults unreadable, taken as empty:" << read.error;
        m_status = read.problem == UntrustedFile::Problem::Unreadable ? AccessError : FormatError;
        return {};
    }
    const auto parsed = PropertyList::parse(read.bytes);
    if (!parsed.ok() || parsed.value.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcMacos) << "defaults damaged, taken as empty:" << m_path;
        m_status = FormatError;
        return {};
    }
    m_status = NoError;
    return parsed.value.toMap();
}

bool Store::write(const QVariantMap &values)
{
    QVariantMap root;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant value = toPropertyListValue(it.value());
        if (value.isValid())
            root.insert(it.key(), value);
    }
    const QByteArray bytes = PropertyList::toBinary(root);
    if (bytes.isEmpty())
        return false;
    // A new file beside the old one, renamed over it: the rename replaces whatever stands at the
    // path (a link, a FIFO) instead of writing into it.
    QTemporaryFile file(m_path + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(true);
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return false;
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0) {
        qCWarning(lcMacos) << "defaults not written:" << m_path << ::strerror(errno);
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

void Store::sync()
{
    if (m_pending.isEmpty()) {
        if (stampNow() != m_stamp)
            m_values = readFile();
        return;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_status = AccessError;
        return;
    }
    FolderLock lock(QFile::encodeName(folder));
    QVariantMap merged = readFile();
    // A file that is there but cannot be read is not replaced: its keys would be lost unseen.
    if (m_status == AccessError)
        return;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.value())
            merged.insert(it.key(), *it.value());
        else
            merged.remove(it.key());
    }
    if (!write(merged)) {
        m_status = AccessError; // the changes stay pending for the next sync
        return;
    }
    m_values = merged;
    m_pending.clear();
    m_stamp = stampNow();
    m_status = NoError;
}

QString path()
{
    // The process's home, as the defaults system finds it; tests point HOME into the build folder.
    const QString home = QDir::homePath();
    return home + QStringLiteral("/Library/Preferences/") + QLatin1String(domain) + QStringLiteral(".plist");
}

std::unique_ptr<Store> openAt(const QString &file) { return std::make_unique<Store>(file); }

std::unique_ptr<Store> open() { return openAt(path()); }

} // namespace UserDefaults
