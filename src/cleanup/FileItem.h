#pragma once

#include "FileManager.h"

#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One clean-up candidate: a file or folder (or a simulator runtime or device) that a scanner
// found. Its identity is its path; equality compares every field it shows.
struct FileItem {
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString id MEMBER url)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(double size READ sizeValue)
    Q_PROPERTY(QVariant modified READ modifiedValue)
    Q_PROPERTY(bool contentsOnly MEMBER contentsOnly)
    Q_PROPERTY(bool needsAdmin MEMBER needsAdmin)
    Q_PROPERTY(QVariant note READ noteValue)
    Q_PROPERTY(QVariant simRuntimeID READ simRuntimeValue)
    Q_PROPERTY(QVariant simDeviceID READ simDeviceValue)

public:
    QString url; // absolute path
    QString name;
    QString location;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    bool contentsOnly = false;
    bool needsAdmin = false;
    std::optional<QString> note;
    std::optional<QString> simRuntimeID;
    std::optional<QString> simDeviceID;
    // What the scan saw of the entry, checked again when it is removed; no part of equality.
    FileManager::Identity seen;

    const QString &id() const { return url; }

    bool operator==(const FileItem &other) const
    {
        return url == other.url && name == other.name && location == other.location && size == other.size
               && modified == other.modified && contentsOnly == other.contentsOnly && needsAdmin == other.needsAdmin
               && note == other.note && simRuntimeID == other.simRuntimeID && simDeviceID == other.simDeviceID;
    }

    double sizeValue() const { return double(size); }
    QVariant modifiedValue() const { return modified ? QVariant(*modified) : QVariant(); }
    QVariant noteValue() const { return note ? QVariant(*note) : QVariant(); }
    QVariant simRuntimeValue() const { return simRuntimeID ? QVariant(*simRuntimeID) : QVariant(); }
    QVariant simDeviceValue() const { return simDeviceID ? QVariant(*simDeviceID) : QVariant(); }
};

size_t qHash(const FileItem &item, size_t seed = 0);

Q_DECLARE_METATYPE(FileItem)
