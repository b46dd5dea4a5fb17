#include "DestinationTable.h"

#include "Theme.h"

namespace Destinations {

QColor color(Destination destination)
{
    switch (destination) {
    case Destination::Overview:
        return Theme::accent();
    case Destination::Photos:
        return Theme::photos();
    case Destination::Contacts:
        return Theme::contacts();
    case Destination::Disk:
        return Theme::disk();
    case Destination::LargeFiles:
        return Theme::files();
    case Destination::Duplicates:
        return Theme::duplicates();
    case Destination::Caches:
        return Theme::caches();
    case Destination::Trash:
        return Theme::trash();
    case Destination::Mail:
        return Theme::mail();
    case Destination::Uninstall:
        return Theme::uninstall();
    case Destination::Security:
        return Theme::security();
    case Destination::Background:
        return Theme::background();
    case Destination::Speed:
        return Theme::speed();
    case Destination::Updates:
        return Theme::updates();
    }
    return Theme::accent();
}

} // namespace Destinations

DestinationTable::DestinationTable(QObject *parent)
    : QObject(parent)
{
    connect(Theme::shared(), &Theme::darkChanged, this, &DestinationTable::colorsChanged);
}

QVariantList DestinationTable::colors() const
{
    QVariantList list;
    for (Destination destination : Destinations::all())
        list.append(Destinations::color(destination));
    return list;
}

QVariantList DestinationTable::all() const
{
    QVariantList list;
    for (Destination destination : Destinations::all())
        list.append(int(destination));
    return list;
}

QString DestinationTable::rawValue(Destinations::Destination destination) const
{
    return Destinations::rawValue(destination);
}

int DestinationTable::fromRawValue(const QString &text) const
{
    const auto destination = Destinations::fromRawValue(text);
    return destination ? int(*destination) : -1;
}

QString DestinationTable::title(Destinations::Destination destination) const
{
    return Destinations::title(destination);
}

QString DestinationTable::icon(Destinations::Destination destination) const { return Destinations::icon(destination); }

QColor DestinationTable::color(Destinations::Destination destination) const { return Destinations::color(destination); }
