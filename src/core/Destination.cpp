#include "Destination.h"

#include "Theme.h"

#include <QMetaEnum>

namespace Destinations {

namespace {

struct Entry {
    Destination destination;
    const char *raw;
    const char *title; // UTF-8
    const char *icon;
};

// In the order of the cases.
constexpr Entry table[] = {
    {Destination::Overview, "overview", "Übersicht", "internaldrive"},
    {Destination::Photos, "photos", "Fotos", "photo.on.rectangle.angled"},
    {Destination::Contacts, "contacts", "Kontakte", "person.2"},
    {Destination::Disk, "disk", "Macintosh HD", "chart.pie"},
    {Destination::LargeFiles, "largeFiles", "Große Dateien", "doc.zipper"},
    {Destination::Duplicates, "duplicates", "Doppelte Dateien", "doc.on.doc"},
    {Destination::Caches, "caches", "Caches & Protokolle", "shippingbox"},
    {Destination::Trash, "trash", "Papierkorb", "trash"},
    {Destination::Mail, "mail", "Mails", "envelope"},
    {Destination::Uninstall, "uninstall", "Programme entfernen", "xmark.bin"},
    {Destination::Security, "security", "Malware-Check", "checkmark.shield"},
    {Destination::Background, "background", "Versteckte Programme", "eye.slash"},
    {Destination::Speed, "speed", "Beschleunigen", "gauge.with.dots.needle.67percent"},
    {Destination::Updates, "updates", "Updates", "arrow.down.app"},
};

bool known(int value) { return value >= 0 && std::size_t(value) < std::size(table); }

const Entry &entry(Destination destination)
{
    // QML may pass any number; an unknown one reads as the first case rather than out of bounds.
    return table[known(int(destination)) ? std::size_t(destination) : 0];
}

} // namespace

const QList<Destination> &all()
{
    static const QList<Destination> cases = [] {
        QList<Destination> list;
        for (const Entry &e : table)
            list.append(e.destination);
        return list;
    }();
    return cases;
}

QString rawValue(Destination destination) { return QString::fromLatin1(entry(destination).raw); }

std::optional<Destination> fromRawValue(const QString &text)
{
    for (const Entry &e : table) {
        if (text == QLatin1String(e.raw))
            return e.destination;
    }
    return std::nullopt;
}

QString title(Destination destination) { return QString::fromUtf8(entry(destination).title); }

QString icon(Destination destination) { return QString::fromLatin1(entry(destination).icon); }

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
