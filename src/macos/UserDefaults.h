#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

#include <sys/types.h>

// The program's user defaults, kept where a Mac keeps them:
// ~/Library/Preferences/de.clearnook.Clearnook.plist, a binary property list with one flat dictionary.
namespace UserDefaults {

inline constexpr const char *domain = "de.clearnook.Clearnook";

// One domain's property list. Any program of the user may put something odd at its path, so the
// file is read as an untrusted one (a FIFO, a device or a huge file reads as empty and never holds
// the thread), and written as a new file renamed over the path: a link there is replaced, never
// written through, and no reader sees half a file. Changes are kept until sync(), which merges
// them over what the file holds by then, so that another process's keys survive.
class Store
{
public:
    enum Status { NoError, AccessError, FormatError };

    explicit Store(QString path);

    QString fileName() const { return m_path; }
    QStringList allKeys() const { return m_values.keys(); }
    QVariant value(const QString &key, const QVariant &fallback = {}) const { return m_values.value(key, fallback); }
    bool contains(const QString &key) const { return m_values.contains(key); }
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes the changes made since the last sync, and reads what another process wrote.
    void sync();
    Status status() const { return m_status; }

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        bool operator==(const Stamp &) const = default;
    };

    QString m_path;
    QVariantMap m_values;
    QHash<QString, std::optional<QVariant>> m_pending; // a value set, or nullopt for a removal
    Stamp m_stamp;                                     // the file as last read or written
    Status m_status = NoError;

    Stamp stampNow() const;
    QVariantMap readFile(); // sets m_status for what it found
    bool write(const QVariantMap &values);
};

QString path(); // in the process's home folder
std::unique_ptr<Store> open();
std::unique_ptr<Store> openAt(const QString &path);

// What a settings value becomes in the property list; invalid when it cannot be stored.
QVariant toPropertyListValue(const QVariant &value);

} // namespace UserDefaults
