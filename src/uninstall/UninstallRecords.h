#pragma once

#include "FileManager.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// One installed application as the uninstaller lists it. Its identity is `url`; equality
// compares every field.
struct RemovableApp {
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString id MEMBER url)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString bundleID MEMBER bundleID)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(double size READ sizeValue)
    Q_PROPERTY(QVariant lastUsed READ lastUsedValue)
    Q_PROPERTY(bool fromAppStore MEMBER fromAppStore)
    Q_PROPERTY(bool isFromApple READ isFromApple)

public:
    QString url; // absolute path of the .app folder
    QString name;
    QString bundleID;
    QString version;
    qint64 size = 0;
    std::optional<QDateTime> lastUsed;
    // A receipt in a bundle whose signature is trusted: any program can write the receipt file.
    bool fromAppStore = false;
    // Apple's identifier under Apple's signature: anyone can write com.apple. into a bundle.
    bool fromApple = false;
    // What the scan saw of the bundle, checked again when it is removed; no part of equality.
    FileManager::Identity seen;

    bool isFromApple() const { return fromApple; }
    double sizeValue() const { return double(size); }
    QVariant lastUsedValue() const { return lastUsed ? QVariant(*lastUsed) : QVariant(); }

    bool operator==(const RemovableApp &other) const
    {
        return url == other.url && name == other.name && bundleID == other.bundleID && version == other.version
               && size == other.size && lastUsed == other.lastUsed && fromAppStore == other.fromAppStore
               && fromApple == other.fromApple;
    }
};

// One item that an application keeps outside its bundle. Its identity is `url`; equality
// compares every field.
struct Leftover {
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString id MEMBER url)
    Q_PROPERTY(QString place MEMBER place)
    Q_PROPERTY(QVariant size READ sizeValue)
    Q_PROPERTY(bool needsAdmin MEMBER needsAdmin)
    Q_PROPERTY(bool isContainer MEMBER isContainer)
    Q_PROPERTY(bool byNameOnly MEMBER byNameOnly)

public:
    enum class KindCase { File, UserAgent, SystemAgent, SystemDaemon, Receipt };
    // What kind of item it is; a receipt carries its package identifier.
    struct Kind {
        KindCase kind = KindCase::File;
        QString packageID; // receipts only

        static Kind file() { return {}; }
        static Kind receipt(QString identifier) { return {KindCase::Receipt, std::move(identifier)}; }
        bool operator==(const Kind &) const = default;
    };

    QString url; // absolute path
    QString place;
    std::optional<qint64> size;
    Kind kind;
    bool needsAdmin = false;
    bool isContainer = false;
    // Found by the application's name alone: it may be another program's, so it starts unticked.
    bool byNameOnly = false;
    // What the search saw of the item, checked again when it is removed; no part of equality.
    FileManager::Identity seen;

    bool isReceipt() const { return kind.kind == KindCase::Receipt; }
    QVariant sizeValue() const { return size ? QVariant(double(*size)) : QVariant(); }

    bool operator==(const Leftover &other) const
    {
        return url == other.url && place == other.place && size == other.size && kind == other.kind
               && needsAdmin == other.needsAdmin && isContainer == other.isContainer && byNameOnly == other.byNameOnly;
    }
};

Q_DECLARE_METATYPE(RemovableApp)
Q_DECLARE_METATYPE(Leftover)
