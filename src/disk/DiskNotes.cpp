/*
 * Words the German texts about the largest item and the caption for the unexplained space. A note
 * consists of a headline with label and size, and an advice text chosen by the first matching
 * rule: owner, kind of entry, extension, then folder or file. The functions keep no state and
 * change no files; they only build strings.
 */
#include "DiskNotes.h"

#include "ByteText.h"

namespace DiskNotes {

namespace {

// The extension of the last path component, lower-cased; a leading dot starts none.
QString extensionOf(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

// The order of the tests matters. An owning app comes first because its data should be tidied in
// that app, whatever the entry looks like.
QString textFor(const DiskEntry &entry, const std::optional<QString> &owner)
{
    // The match ignores letter case and accepts longer names, as long as they contain the word.
    if (owner && owner->toLower().contains(QLatin1String("whatsapp")))
        return QStringLiteral(
            "Meist Fotos, Videos und Sprachnachrichten aus Chats. Aufräumen in WhatsApp: Einstellungen › Speicher "
            "und Daten › Speicher verwalten – dort siehst du die größten Chats und Dateien. Nicht im Finder löschen, "
            "sonst gehen Chats verloren.");
    if (owner)
        return QStringLiteral("Das sind Daten der App ") + *owner + QStringLiteral(". Aufräumen am besten in ") + *owner
               + QStringLiteral(" selbst – nicht im Finder löschen.");
    // The 1 MB named here mirrors DiskAnalyzer::smallFileLimit; change both together.
    if (entry.kind == DiskEntry::Kind::SmallFiles)
        return QStringLiteral("Viele kleinere Dateien, jede unter 1 MB, die zusammen so viel Platz belegen.");
    const QString extension = extensionOf(entry.path);
    if (extension == QLatin1String("photoslibrary"))
        return QStringLiteral("Die Fotos-Mediathek. Verkleinern geht unter „Fotos“ (Duplikate, große Videos) oder in "
                              "der Fotos-App mit „Mac-Speicher optimieren“.");
    if (extension == QLatin1String("lrlibrary") || extension == QLatin1String("lrcat"))
        return QStringLiteral(
            "Die Lightroom-Bibliothek. Aufräumen am besten in Lightroom selbst – nicht im Finder löschen.");
    if (extension == QLatin1String("fcpbundle") || extension == QLatin1String("imovielibrary"))
        return QStringLiteral(
            "Eine Video-Mediathek. In Final Cut oder iMovie lassen sich Render-Dateien löschen (Datei › "
            "Generierte Mediathekdateien löschen).");
    // Packages can be folders too, so the extensions are tested before isFolder. Otherwise an app
    // would get the advice to click through its folders.
    if (extension == QLatin1String("app"))
        return QStringLiteral("Ein Programm. Brauchst du es nicht mehr, entferne es unter „Programme entfernen“.");
    if (entry.isFolder)
        return QStringLiteral("Klicke unten auf die Ordner, um zu sehen, was darin am meisten Platz belegt.");
    // What is left has no owner, no listed extension and is not a folder.
    return QStringLiteral("Eine einzelne große Datei – unter „Große Dateien“ kannst du sie in den Papierkorb legen.");
}

} // namespace

// With the owner "Mail" the headline starts "Größter Brocken: Daten von Mail – " and ends with the
// size; without an owner the entry's name takes that place. The same owner also decides the
// advice, so both parts speak of one app.
Note note(const DiskEntry &biggest, const std::optional<QString> &owner)
{
    const QString label = owner ? QStringLiteral("Daten von ") + *owner : biggest.name;
    return {QStringLiteral("Größter Brocken: ") + label + QStringLiteral(" – ") + byteText(biggest.size),
            textFor(biggest, owner)};
}

// Cloud folders are named here because their bytes are in use on the volume but not measured, so
// the difference of the two puts them into this entry. The text has to stay in step with
// DiskAnalyzer::isCloudFolder.
QString caption()
{
    return QStringLiteral(
        "„System & Sonstiges“ sind macOS selbst, Systemdaten, Zwischenspeicher von macOS, lokale "
        "Time-Machine-Schnappschüsse sowie heruntergeladene Dateien aus Dropbox, iCloud Drive und anderen "
        "Cloud-Diensten. Cloud-Ordner misst Clearnook nicht, weil macOS sie übers Internet abfragt.");
}

} // namespace DiskNotes
