#pragma once

#include <QMetaType>
#include <QString>

// One item of the disk measurement: a root, a folder, a large file, the small files of a folder
// taken together, or the used space that no root explains. Its identity is its path.
struct DiskEntry {
    Q_GADGET
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString id MEMBER path)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(double size READ sizeValue)
    Q_PROPERTY(bool isFolder MEMBER isFolder)
    Q_PROPERTY(bool isPackage MEMBER isPackage)
    Q_PROPERTY(bool canOpen READ canOpen)
    Q_PROPERTY(Kind kind MEMBER kind)

public:
    // What the entry stands for. The two pseudo-entries are known by this, never by their path
    // text, which a real file could spell too.
    enum class Kind { Item, SmallFiles, System };
    Q_ENUM(Kind)

    QString path; // absolute; a folder's small files: the folder's path, "/", U+0001 and "klein"
    QString name;
    qint64 size = 0; // allocated bytes
    bool isFolder = false;
    bool isPackage = false;
    Kind kind = Kind::Item;

    bool canOpen() const { return isFolder && !isPackage; }
    bool isPseudo() const { return kind != Kind::Item; }
    double sizeValue() const { return double(size); }

    bool operator==(const DiskEntry &) const = default;
};

size_t qHash(const DiskEntry &entry, size_t seed = 0);

Q_DECLARE_METATYPE(DiskEntry)
