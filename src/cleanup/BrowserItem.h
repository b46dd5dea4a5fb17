#pragma once

#include "FileManager.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One kind of data of one browser: the files that hold it, their size, and whether they can be read.
struct BrowserItem {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString browser MEMBER browser)
    Q_PROPERTY(QString bundleID MEMBER bundleID)
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QStringList urls MEMBER urls)
    Q_PROPERTY(double size READ sizeValue)
    Q_PROPERTY(bool readable MEMBER readable)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString note READ note)
    Q_PROPERTY(QString symbol READ symbol)
    Q_PROPERTY(bool selectedByDefault READ selectedByDefault)

public:
    enum class Kind { Cache, History, Cookies, WebsiteData };
    Q_ENUM(Kind)

    QString browser;
    QString bundleID;
    Kind kind = Kind::Cache;
    QStringList urls;
    qint64 size = 0;
    bool readable = true;
    // What the scan measured in each of `urls` (allocated bytes), and what it saw of each, checked
    // again when they are moved; no part of equality.
    QList<qint64> held{};
    QList<FileManager::Identity> seen{};

    QString id() const;
    QString title() const;
    QString note() const;
    QString symbol() const;
    bool selectedByDefault() const;

    static QString rawValue(Kind kind);
    // Exactly "cache", "history", "cookies" or "websiteData"; any other text gives no kind.
    static std::optional<Kind> kindFromRawValue(const QString &raw);

    bool operator==(const BrowserItem &other) const
    {
        return browser == other.browser && bundleID == other.bundleID && kind == other.kind && urls == other.urls
               && size == other.size && readable == other.readable;
    }
    double sizeValue() const { return double(size); }
};

size_t qHash(const BrowserItem &item, size_t seed = 0);

Q_DECLARE_METATYPE(BrowserItem)
