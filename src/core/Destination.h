#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>

// The fourteen pages of the main window. QML reads the cases as Destination.Overview …,
// and their texts and colours through the Destinations singleton below.
namespace Destinations {
Q_NAMESPACE
QML_NAMED_ELEMENT(Destination)

// Fixed order; the raw value of a case is its name with a lower-case first letter.
enum class Destination {
    Overview,
    Photos,
    Contacts,
    Disk,
    LargeFiles,
    Duplicates,
    Caches,
    Trash,
    Mail,
    Uninstall,
    Security,
    Background,
    Speed,
    Updates,
};
Q_ENUM_NS(Destination)

const QList<Destination> &all();
QString rawValue(Destination destination);
// Only the exact raw value of a case gives that case.
std::optional<Destination> fromRawValue(const QString &text);
QString title(Destination destination);
QString icon(Destination destination); // a system symbol name, drawn through the icon table
QColor color(Destination destination);

} // namespace Destinations

using Destination = Destinations::Destination;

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
