/*
 * Maps each page to its raw text, title and symbol name through one constant table. Lookups by
 * case index the table directly, while fromRawValue() searches it by text and all() lists its
 * cases in table order. The rows must therefore stand in the order of the enum: a row out of place
 * would give a page the texts of another.
 */
#include "Destination.h"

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

// The number of the case is its row: Trash is 7 and gives table[7], while 14 or -1 fails known()
// and gives row 0, Overview.
const Entry &entry(Destination destination)
{
    // QML may pass any number; an unknown one reads as the first case rather than out of bounds.
    return table[known(int(destination)) ? std::size_t(destination) : 0];
}

} // namespace

const QList<Destination> &all()
{
    // Built on the first call and kept until the program ends, so that the returned reference
    // stays valid.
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
    // The comparison is case-sensitive: "trash" gives Trash, while "Trash" or an empty text gives
    // nothing.
    for (const Entry &e : table) {
        if (text == QLatin1String(e.raw))
            return e.destination;
    }
    return std::nullopt;
}

QString title(Destination destination) { return QString::fromUtf8(entry(destination).title); }

QString icon(Destination destination) { return QString::fromLatin1(entry(destination).icon); }

} // namespace Destinations
