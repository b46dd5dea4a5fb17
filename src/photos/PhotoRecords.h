#pragma once

#include "PhotoLibrary.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QUuid>
#include <QVariant>

// A group of exact copies or of near-identical photos. The first asset is the one the review
// keeps; `id` is drawn afresh for every group built.
struct PhotoGroup {
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QStringList assetIds READ assetIds)
    Q_PROPERTY(int count READ count)
    // The first asset's creation date; none when it has none.
    Q_PROPERTY(QVariant creationDate READ creationDateValue)

public:
    enum class Kind { Duplicate, Similar };
    Q_ENUM(Kind)

    PhotoGroup() = default;
    PhotoGroup(QList<PhotoLibrary::Asset> members, Kind groupKind)
        : id(QUuid::createUuid()),
          assets(std::move(members)),
          kind(groupKind)
    {}

    QUuid id;
    QList<PhotoLibrary::Asset> assets;
    Kind kind = Kind::Duplicate;

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    QStringList assetIds() const
    {
        QStringList ids;
        for (const PhotoLibrary::Asset &asset : assets)
            ids.append(asset.localIdentifier);
        return ids;
    }
    int count() const { return int(assets.size()); }
    QVariant creationDateValue() const
    {
        return !assets.isEmpty() && assets.first().creationMs
                   ? QVariant(QDateTime::fromMSecsSinceEpoch(*assets.first().creationMs, Qt::UTC))
                   : QVariant();
    }
    // A group stays the same group while deletions shrink it.
    bool operator==(const PhotoGroup &other) const { return id == other.id; }
};

// An asset with the byte size of its main resource.
struct SizedAsset {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(double bytes READ bytesValue)
    Q_PROPERTY(QVariant creationDate READ creationDateValue)
    Q_PROPERTY(double duration READ duration)

public:
    PhotoLibrary::Asset asset;
    qint64 bytes = 0;

    const QString &id() const { return asset.localIdentifier; }
    double bytesValue() const { return double(bytes); }
    QVariant creationDateValue() const
    {
        return asset.creationMs ? QVariant(QDateTime::fromMSecsSinceEpoch(*asset.creationMs, Qt::UTC)) : QVariant();
    }
    double duration() const { return asset.duration; }
    bool operator==(const SizedAsset &) const = default;
};

Q_DECLARE_METATYPE(PhotoGroup)
Q_DECLARE_METATYPE(SizedAsset)
