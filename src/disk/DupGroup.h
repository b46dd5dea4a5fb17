#pragma once

#include "FileManager.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One copy of a duplicated file or folder.
struct DupItem {
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(QVariant modified READ modifiedValue)

public:
    QString url; // absolute path of the copy
    QString location;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> created;
    // What the search saw of the copy, checked again when it is moved; no part of equality.
    FileManager::Identity seen{};

    QVariant modifiedValue() const { return modified ? QVariant(*modified) : QVariant(); }
    bool operator==(const DupItem &other) const
    {
        return url == other.url && location == other.location && modified == other.modified && created == other.created;
    }
};

// Identical files, or identical folders; its identity is `id`.
struct DupGroup {
    QString id; // "f" or "d" and the content's digest
    bool isFolder = false;
    QString name;
    qint64 size = 0;      // one copy's bytes (a folder: its files' logical sizes)
    qint64 fileCount = 1; // a folder: its regular files at any depth
    QList<DupItem> items;

    // The bytes that keeping one copy would free.
    qint64 wasted() const { return items.isEmpty() ? 0 : size * (items.size() - 1); }
    // The oldest copy: by creation date, else modification date, else it counts as newest; the
    // first of equals.
    std::optional<QString> originalUrl() const;

    bool operator==(const DupGroup &) const = default;
};

Q_DECLARE_METATYPE(DupItem)
