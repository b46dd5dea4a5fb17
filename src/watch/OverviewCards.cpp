/*
 * Turns scan results into the three texts and the busy flag that a card displays. shown() is the
 * way in: it picks the branch for the card and hands over figures from the full scan, from
 * Figures, or from both. The helpers keep no state between calls, so a card has to be asked for
 * again whenever its figures change. A figure that is not known yet mostly becomes a placeholder
 * such as "…" or "Noch offen" instead of a misleading zero. A new card needs an entry in the enum,
 * allCards(), name() and shown() alike.
 */
#include "OverviewCards.h"

#include "ByteText.h"

#include <cmath>

namespace OverviewCards {

const QList<Card> &allCards()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The list repeats the enum's order by hand; an enumerator left out here is missing
    // for whoever walks the list.
    static const QList<Card> cards{Card::Disk,     Card::Caches,   Card::LargeFiles, Card::Trash,  Card::Photos,
                                   Card::Contacts, Card::Security, Card::Memory,     Card::Updates};
    return cards;
}

QString name(Card card)
{
    // No default branch, so a compiler can warn when a new enumerator has no case. The empty
    // string below is reached only by a value outside the enum.
    switch (card) {
    case Card::Disk:
        return QStringLiteral("diskCard");
    case Card::Caches:
        return QStringLiteral("cachesCard");
    case Card::LargeFiles:
        return QStringLiteral("largeFilesCard");
    case Card::Trash:
        return QStringLiteral("trashCard");
    case Card::Photos:
        return QStringLiteral("photosCard");
    case Card::Contacts:
        return QStringLiteral("contactsCard");
    case Card::Security:
        return QStringLiteral("securityCard");
    case Card::Memory:
        return QStringLiteral("memoryCard");
    case Card::Updates:
        return QStringLiteral("updatesCard");
    }
    return {};
}

namespace {

QString number(qint64 value) { return QString::number(value); }

Shown disk(const FullScanText::Figures::Disk &disk, bool scanning)
{
    // A known biggest item wins even while a scan runs or before hasScanned is set; the button
    // then still says "Messen". Without a name the value is "…" during a scan and "Noch offen"
    // otherwise.
    if (disk.biggestName)
        return {byteText(disk.biggestSize), QStringLiteral("Größter Brocken: ") + *disk.biggestName,
                disk.hasScanned ? QStringLiteral("Ansehen") : QStringLiteral("Messen"), scanning};
    return {scanning ? QStringLiteral("…") : QStringLiteral("Noch offen"),
            QStringLiteral("Was belegt wie viel Platz? Ordner zum Aufklappen."),
            disk.hasScanned ? QStringLiteral("Ansehen") : QStringLiteral("Messen"), scanning};
}

Shown largeFiles(const Figures::LargeFiles &files)
{
    // Before the first scan bytes and count are still defaults, so they are not shown. After a
    // scan that found nothing, the card does say "0 Dateien über …".
    if (!files.hasScanned)
        return {QStringLiteral("Noch offen"), QStringLiteral("Downloads, Schreibtisch, Dokumente und mehr"),
                QStringLiteral("Suchen"), files.scanning};
    return {byteText(files.bytes),
            number(files.count) + QStringLiteral(" Dateien über ") + number(files.minimumMB) + QStringLiteral(" MB"),
            QStringLiteral("Ansehen"), files.scanning};
}

Shown trash(std::optional<int> count, std::optional<qint64> bytes, bool scanning)
{
    // Count and size can each be missing. A count of 0 gives "Leer" whatever the size says; a size
    // without a count shows the size; a count of 3 without a size gives "Gefüllt" and "3 Objekte
    // warten aufs Leeren."
    QString value = count && *count == 0 ? QStringLiteral("Leer")
                    : bytes              ? byteText(*bytes)
                                         : QStringLiteral("Gefüllt");
    QString detail = !count        ? QStringLiteral("Erst beim Leeren wird der Platz frei.")
                     : *count == 0 ? QStringLiteral("Nichts zu tun.")
                                   : number(*count) + QStringLiteral(" Objekte warten aufs Leeren.");
    return {value, detail, QStringLiteral("Ansehen"), scanning};
}

Shown photos(const Figures::Photos &photos)
{
    // Access is tested first: without it no number appears, even if an earlier scan left one. That
    // scan still decides the button, "Ansehen" instead of "Prüfen".
    if (!photos.authorized)
        return {QStringLiteral("…"), QStringLiteral("Duplikate, Bildschirmfotos und große Videos finden"),
                photos.hasScanned ? QStringLiteral("Ansehen") : QStringLiteral("Prüfen"), photos.scanning};
    // The value changes its meaning here: groups found once scanned, before that the plain number
    // of photos.
    if (photos.hasScanned)
        return {number(photos.groups), QStringLiteral("Gruppen mit doppelten oder ähnlichen Fotos"),
                QStringLiteral("Ansehen"), photos.scanning};
    return {number(photos.photoCount), QStringLiteral("Fotos in deiner Mediathek – noch nicht geprüft"),
            QStringLiteral("Prüfen"), photos.scanning};
}

Shown contacts(const Figures::Contacts &contacts)
{
    if (!contacts.hasScanned)
        return {QStringLiteral("…"), QStringLiteral("Doppelte finden und zusammenführen"), QStringLiteral("Ansehen"),
                contacts.scanning};
    return {number(contacts.groups),
            QStringLiteral("mögliche Doppelte bei ") + number(contacts.total) + QStringLiteral(" Kontakten"),
            QStringLiteral("Ansehen"), contacts.scanning};
}

Shown security(const FullScanText::Figures::Malware &score, bool scanning)
{
    // With no checks there is nothing to count, and "0 von 0" would go on to claim that everything
    // is on.
    if (score.checks <= 0)
        return {QStringLiteral("…"), QStringLiteral("Wird geprüft …"), QStringLiteral("Malware-Check"), scanning};
    // A shortfall outranks unknown results: passed 4, checks 5, unknown 1 gives "4 von 5" and
    // "Nicht alle Schutzfunktionen sind an." The unknown line needs passed to have reached checks.
    const QString detail = score.passed < score.checks ? QStringLiteral("Nicht alle Schutzfunktionen sind an.")
                           : score.unknown > 0         ? QStringLiteral("Nicht alle ließen sich prüfen.")
                                                       : QStringLiteral("Alle Schutzfunktionen sind an.");
    return {number(score.passed) + QStringLiteral(" von ") + number(score.checks), detail,
            QStringLiteral("Malware-Check"), scanning};
}

Shown memory(const FullScanText::Figures::Speed &speed)
{
    // Whole percent, halves away from zero.
    const double percent = std::isfinite(speed.usedFraction) ? std::round(speed.usedFraction * 100) : 0;
    // A fraction of 0.625 shows as "63 %"; NaN or infinity shows as "0 %", since converting either
    // to an integer is undefined. This card is never busy.
    return {number(qint64(percent)) + QStringLiteral(" %"), QStringLiteral("Speicherdruck: ") + speed.pressureText,
            QStringLiteral("Beschleunigen"), false};
}

Shown updates(const FullScanText::Figures::Updates &updates, bool checking)
{
    if (!updates.hasChecked)
        return {QStringLiteral("Noch offen"), QStringLiteral("macOS, App Store und weitere Programme"),
                QStringLiteral("Suchen"), checking};
    return {number(updates.apps + updates.system), QStringLiteral("für macOS und deine Programme"),
            QStringLiteral("Ansehen"), checking};
}

} // namespace

Shown shown(Card card, const FullScanText::Figures &scan, const Figures &figures)
{
    switch (card) {
    case Card::Disk:
        return disk(scan.disk, figures.diskScanning);
    case Card::Caches:
        return {scan.leftovers.hasScanned ? byteText(scan.leftovers.junk) : QStringLiteral("…"),
                QStringLiteral("Caches, temporäre Dateien, Protokolle, Browser-Caches und Papierkorb."),
                QStringLiteral("Aufräumen"), figures.cachesScanning};
    case Card::LargeFiles:
        return largeFiles(figures.largeFiles);
    case Card::Trash:
        // The count comes from Figures and the size from the full scan, which is why trash() takes
        // them as two separate optionals.
        return trash(figures.trashCount, scan.leftovers.trash, figures.trashScanning);
    case Card::Photos:
        return photos(figures.photos);
    case Card::Contacts:
        return contacts(figures.contacts);
    case Card::Security:
        return security(scan.malware, figures.securityScanning);
    case Card::Memory:
        return memory(scan.speed);
    case Card::Updates:
        return updates(scan.updates, figures.updatesChecking);
    }
    return {};
}

} // namespace OverviewCards
