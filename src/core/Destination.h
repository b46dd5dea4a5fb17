#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

// The fourteen pages of the main window. QML reads the cases as Destination.Overview …, and their
// texts and colours through the Destinations singleton (DestinationTable.h).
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

} // namespace Destinations

using Destination = Destinations::Destination;
