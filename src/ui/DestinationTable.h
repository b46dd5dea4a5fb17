#pragma once

#include "Destination.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

namespace Destinations {

QColor color(Destination destination); // follows the appearance

} // namespace Destinations

// The table for QML: Destinations.title(Destination.LargeFiles) … A binding that should follow
// the appearance reads Destinations.colors[destination], which announces its changes.
class DestinationTable : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Destinations)
    QML_SINGLETON
    Q_PROPERTY(QVariantList all READ all CONSTANT)
    Q_PROPERTY(QVariantList colors READ colors NOTIFY colorsChanged)

public:
    explicit DestinationTable(QObject *parent = nullptr);

    QVariantList all() const;
    QVariantList colors() const;
    Q_INVOKABLE QString rawValue(Destinations::Destination destination) const;
    // -1 when the text names no case.
    Q_INVOKABLE int fromRawValue(const QString &text) const;
    Q_INVOKABLE QString title(Destinations::Destination destination) const;
    Q_INVOKABLE QString icon(Destinations::Destination destination) const;
    Q_INVOKABLE QColor color(Destinations::Destination destination) const;

signals:
    void colorsChanged();
};
