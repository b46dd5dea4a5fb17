#pragma once

#include "UninstallRecords.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the uninstaller page computes from the service's lists: the order and filter of the
// application list, the captions, the total and the confirmation's text. Pure functions, and
// their QML entry points over the shared AppRemover.
class UninstallPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Sort { Size, Name, Used };
    Q_ENUM(Sort)

    explicit UninstallPage(QObject *parent = nullptr)
        : QObject(parent)
    {}

    // "Größe", "Name", "Zuletzt benutzt"; and back (absent for any other text).
    static QString rawValue(Sort sort);
    static std::optional<Sort> sortFromRawValue(const QString &text);

    // The applications whose name contains `search` (case ignored, accents not), stably sorted.
    static QList<RemovableApp> shownApps(const QList<RemovableApp> &apps, const QString &search, Sort sort);
    static QString usedText(const std::optional<QDateTime> &date);
    // The chosen leftovers: those loaded and not excluded, in order.
    static QList<Leftover> chosen(const std::optional<QList<Leftover>> &leftovers, const QSet<QString> &excluded);
    static qint64 totalSize(const RemovableApp &app, const std::optional<QList<Leftover>> &leftovers,
                            const QSet<QString> &excluded);
    static QString confirmText(const RemovableApp &app, const std::optional<QList<Leftover>> &leftovers,
                               const QSet<QString> &excluded, bool running);
    static QString placeSymbol(const QString &place);
    // "Admin-Passwort", "Festplattenvollzugriff" or empty.
    static QString badge(const Leftover &leftover);

    Q_INVOKABLE QStringList sortNames() const;
    Q_INVOKABLE QVariantList shownApps(const QString &search, const QString &sort) const;
    Q_INVOKABLE QVariant app(const QString &url) const;
    Q_INVOKABLE QString usedCaption(const QVariant &date) const;
    Q_INVOKABLE double totalSize(const QString &url, const QStringList &excluded) const;
    Q_INVOKABLE QString confirmText(const QString &url, const QStringList &excluded) const;
    // The URLs of the loaded leftovers that are not excluded.
    Q_INVOKABLE QStringList chosenUrls(const QString &url, const QStringList &excluded) const;
    // The URLs of the leftovers that start unticked (found by the name alone); undefined while
    // the leftovers are not loaded.
    Q_INVOKABLE QVariant untickedAtFirst(const QString &url) const;
    Q_INVOKABLE QString symbolOf(const QString &place) const { return placeSymbol(place); }
    Q_INVOKABLE QString badgeOf(const QVariant &leftover) const;
    // The path with the home folder written "~".
    Q_INVOKABLE QString shortPath(const QString &path) const;
};
