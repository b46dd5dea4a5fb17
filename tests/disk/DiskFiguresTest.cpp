/*
 * Checks the figures and texts derived from a disk measurement against hand-built entries, without
 * measuring a disk. The helpers make the entries, and the search for the largest item reads them
 * from a map of folder path to child list. The name test looks applications up in a small table
 * and logs what was asked. Note texts are compared word for word, so a change of wording has to be
 * made here too.
 */
#include "DiskFigures.h"
#include "DiskNotes.h"

#include <gtest/gtest.h>

#include <QHash>

#include <map>

namespace {

const QString home = QStringLiteral("/Users/anna");

// The name is what follows the last slash; without one lastIndexOf gives -1 and mid(0) keeps the
// whole path. A package is also marked as a folder.
DiskEntry folder(const QString &path, qint64 size, bool package = false)
{
    return {path, path.mid(path.lastIndexOf(u'/') + 1), size, true, package, DiskEntry::Kind::Item};
}
DiskEntry file(const QString &path, qint64 size)
{
    return {path, path.mid(path.lastIndexOf(u'/') + 1), size, false, false, DiskEntry::Kind::Item};
}
// The hex escape ends before the k, which is no hex digit. The name is fixed, so its count of
// three is unrelated to the size passed in.
DiskEntry lump(const QString &folder, qint64 size)
{
    return {folder + "/\x01klein", "3 kleinere Dateien", size, false, false, DiskEntry::Kind::SmallFiles};
}

using Lists = std::map<QString, QList<DiskEntry>>;

// Runs the search over the map and keeps only the path found. A folder missing from the map looks
// the same as one with an empty list.
std::optional<QString> biggestPath(const Lists &lists)
{
    const auto found = DiskFigures::biggest(
        [&](const QString &path) {
            const auto it = lists.find(path);
            return it == lists.end() ? QList<DiskEntry>() : it->second;
        },
        home);
    return found ? std::optional<QString>(found->path) : std::nullopt;
}

// From the largest candidate the search steps into a child while that child holds at least 60 % of
// its direct parent, but not into packages or onto a lump of small files. In the deep case 900 of
// 1000, 800 of 900, 800 of 800 and 700 of 800 all pass, which ends at d.
TEST(DiskFigures, BiggestDrillsIntoAChildOfAtLeastSixTenths)
{
    const QString f = home + "/Projects";
    struct Case {
        const char *what;
        Lists lists;
        std::optional<QString> expected;
    };
    // Sixty percent of 1005 is exactly 603, so 602 stays outside; dividing by ten first would give
    // 600 and let it through. Library and Movies do not compete themselves, only what their lists
    // hold, while Projects does. Among equal sizes the home's own entry wins, although the map
    // sorts Applications first.
    const Case cases[] = {
        {"exactly 60 %", {{home, {folder(f, 1000)}}, {f, {folder(f + "/a", 600), file(f + "/b", 400)}}}, f + "/a"},
        {"one byte less", {{home, {folder(f, 1000)}}, {f, {folder(f + "/a", 599), file(f + "/b", 401)}}}, f},
        {"remainder dropped", {{home, {folder(f, 1005)}}, {f, {file(f + "/a", 603)}}}, f + "/a"},
        {"remainder dropped, below", {{home, {folder(f, 1005)}}, {f, {file(f + "/a", 602)}}}, f},
        {"the small files are no answer", {{home, {folder(f, 1000)}}, {f, {lump(f, 900), file(f + "/b", 100)}}}, f},
        {"never into a package",
         {{home, {folder(f + ".app", 1000, true)}}, {f + ".app", {folder(f + ".app/Contents", 1000)}}},
         f + ".app"},
        {"down to a folder without a list",
         {{home, {folder(f, 1000)}},
          {f, {folder(f + "/a", 900)}},
          {f + "/a", {folder(f + "/a/b", 800)}},
          {f + "/a/b", {folder(f + "/a/b/c", 800)}},
          {f + "/a/b/c", {folder(f + "/a/b/c/d", 700)}}},
         f + "/a/b/c/d"},
        {"an empty list", {{home, {folder(f, 1000)}}, {f, {}}}, f},
        {"the small files as the largest candidate", {{home, {lump(home, 5000), folder(f, 10)}}}, home + "/\x01klein"},
        {"the home's own folders only through their lists",
         {{home, {folder(home + "/Library", 10000), folder(home + "/Movies", 8000), file(home + "/x", 100)}},
          {home + "/Movies", {file(home + "/Movies/film.mov", 7000)}},
          {home + "/Library", {folder(home + "/Library/Containers", 9000)}}},
         home + "/Library/Containers"},
        {"the first of equal sizes",
         {{"/Applications", {folder("/Applications/B.app", 500, true)}},
          {home, {file(home + "/a", 500)}},
          {home + "/Desktop", {file(home + "/Desktop/c", 500)}}},
         home + "/a"},
        {"the shared folder is not searched",
         {{"/Users/Shared", {file("/Users/Shared/big", 9000)}}, {"/Applications", {file("/Applications/x", 1)}}},
         "/Applications/x"},
        {"nothing", {{"/Users/Shared", {file("/Users/Shared/big", 9000)}}}, std::nullopt},
        // What lies in the Trash is on its way out: never the item to point at.
        {"not the Trash",
         {{home, {folder(home + "/.Trash", 9000), file(home + "/x", 100)}},
          {home + "/.Trash", {file(home + "/.Trash/Holiday 2023.mov", 8000)}}},
         home + "/x"},
        {"the Trash alone is nothing", {{home, {folder(home + "/.Trash", 9000)}}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(biggestPath(c.lists), c.expected) << c.what;
}

TEST(DiskFigures, SystemAndOtherNeverBelowZero)
{
    // Used minus measured, held at zero: 100 and 150 would give -50 and count as 0. In the last
    // case a plain subtraction would overflow, which is undefined for signed integers.
    const std::tuple<qint64, qint64, qint64> cases[] = {
        {100, 40, 60}, {100, 100, 0}, {100, 150, 0}, {0, 0, 0}, {std::numeric_limits<qint64>::min(), 1, 0}};
    for (const auto &[used, measured, expected] : cases) {
        DiskAnalyzer::Result result;
        result.used = used;
        result.measured = measured;
        EXPECT_EQ(DiskFigures::systemAndOther(result), expected) << used << " " << measured;
    }
}

// The identifier is the path part right after Containers or Group Containers. In the group cases a
// leading "group." and then a team prefix of ten capitals and digits are dropped. What is left is
// shortened from the end until the lookup knows it, so net.whatsapp.WhatsApp.shared is found
// without its last part.
TEST(DiskFigures, AppNameOfAContainer)
{
    // The name comes from the bundle's path, with .app removed wherever it stands: My.app
    // Tools.app becomes My Tools.
    const QHash<QString, QString> installed = {
        {"com.tidbit.app", "/Applications/Tidbit.app"},
        {"net.whatsapp.WhatsApp", "/Applications/WhatsApp.app"},
        {"com.example", "/Applications/Example.app"},
        {"org.odd.tools", "/Applications/My.app Tools.app"},
    };
    QStringList asked;
    // Knows exact identifiers only, so the shortening has to happen in appName. Each request is
    // logged in order, for the checks at the end.
    const DiskFigures::ApplicationLookup lookup = [&](const QString &identifier) -> std::optional<QString> {
        asked.push_back(identifier);
        return installed.contains(identifier) ? std::optional<QString>(installed[identifier]) : std::nullopt;
    };
    const QString c = home + "/Library/Containers/";
    const QString g = home + "/Library/Group Containers/";
    // Shortening works from the end, so a prefix that is not recognised stays in front and nothing
    // matches: abcde12345.com.tidbit.app is not cut to com.tidbit.app.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {c + "com.tidbit.app", "Tidbit"},
        {c + "com.tidbit.app/Data/Library/Caches", "Tidbit"},
        {c + "com.example.helper.extra", "Example"},
        {g + "group.net.whatsapp.WhatsApp.shared", "WhatsApp"},
        {g + "ABCDE12345.net.whatsapp.WhatsApp", "WhatsApp"},
        {g + "group.ABCDE12345.com.tidbit.app", "Tidbit"},
        {c + "org.odd.tools", "My Tools"},
        {g + "abcde12345.com.tidbit.app", std::nullopt}, // no team prefix in lower case
        {g + "ABCDE1234.com.tidbit.app", std::nullopt},  // nor of nine characters
        {c + "tidbit", std::nullopt},
        {c + "com", std::nullopt},
        {home + "/Library/Containers", std::nullopt},
        {home + "/Library/Containers/", std::nullopt},
        {home + "/Library/containers/com.tidbit.app", std::nullopt},
        {home + "/Documents/com.tidbit.app", std::nullopt},
        {c + "foo.bar/Containers/com.tidbit.app", std::nullopt}, // only the first occurrence counts
        {"/Applications/Tidbit.app", std::nullopt},
    };
    for (const auto &[path, name] : cases)
        EXPECT_EQ(DiskFigures::appName(path, lookup), name) << path.toStdString();

    // Shorter identifiers are asked for, down to two parts, once each.
    asked.clear();
    DiskFigures::appName(c + "com.example.helper.extra", lookup);
    EXPECT_EQ(asked, QStringList({"com.example.helper.extra", "com.example.helper", "com.example"}));
    // Without this the log would still hold the three earlier requests. Nothing matches a.b.c, yet
    // a lone "a" is not asked for.
    asked.clear();
    DiskFigures::appName(c + "a.b.c", lookup);
    EXPECT_EQ(asked, QStringList({"a.b.c", "a.b"}));
}

// An owner decides first: the Tidbit container gets the app's text although it ends in
// .photoslibrary. Without an owner the extension decides, so WhatsApp.app is just a program.
// Entries that match no extension rule get the text for a folder, a file or a lump.
TEST(DiskNotes, RulesInOrder)
{
    const QString whatsapp = QStringLiteral(
        "Meist Fotos, Videos und Sprachnachrichten aus Chats. Aufräumen in WhatsApp: Einstellungen › Speicher und "
        "Daten › Speicher verwalten – dort siehst du die größten Chats und Dateien. Nicht im Finder löschen, sonst "
        "gehen Chats verloren.");
    const QString photos = QStringLiteral("Die Fotos-Mediathek. Verkleinern geht unter „Fotos“ (Duplikate, große "
                                          "Videos) oder in der Fotos-App mit „Mac-Speicher optimieren“.");
    const QString lightroom =
        QStringLiteral("Die Lightroom-Bibliothek. Aufräumen am besten in Lightroom selbst – nicht im Finder löschen.");
    const QString video = QStringLiteral("Eine Video-Mediathek. In Final Cut oder iMovie lassen sich Render-Dateien "
                                         "löschen (Datei › Generierte Mediathekdateien löschen).");
    const QString program =
        QStringLiteral("Ein Programm. Brauchst du es nicht mehr, entferne es unter „Programme entfernen“.");
    // Also used for a package whose extension has no rule of its own, such as Werk.bundle.
    const QString folderText =
        QStringLiteral("Klicke unten auf die Ordner, um zu sehen, was darin am meisten Platz belegt.");
    const QString fileText =
        QStringLiteral("Eine einzelne große Datei – unter „Große Dateien“ kannst du sie in den Papierkorb legen.");
    // A lump is not marked as a folder, so only its kind keeps it from getting the text for one
    // large file.
    const QString lumpText =
        QStringLiteral("Viele kleinere Dateien, jede unter 1 MB, die zusammen so viel Platz belegen.");
    const QString containers = home + "/Library/Containers/";
    struct Case {
        DiskEntry entry;
        std::optional<QString> owner;
        QString title;
        QString text;
    };
    // Sizes are in decimal units with a decimal comma and no trailing zero: 12,345,678 bytes read
    // 12,3 MB and 734,003,200 read 734 MB. Upper and lower case do not matter for .LRCAT or for
    // Whatsapp Business.
    const Case cases[] = {
        {folder(containers + "net.whatsapp.WhatsApp", 760'000'000), "WhatsApp",
         "Größter Brocken: Daten von WhatsApp – 760 MB", whatsapp},
        {folder(containers + "x.y", 2'500'000'000), "Whatsapp Business",
         "Größter Brocken: Daten von Whatsapp Business – 2,5 GB", whatsapp},
        {folder(containers + "com.tidbit.app.photoslibrary", 5'000'000, true), "Tidbit",
         "Größter Brocken: Daten von Tidbit – 5 MB",
         "Das sind Daten der App Tidbit. Aufräumen am besten in Tidbit selbst – nicht im Finder löschen."},
        {folder("/Applications/WhatsApp.app", 300'000'000, true), std::nullopt,
         "Größter Brocken: WhatsApp.app – 300 MB", program},
        {folder(home + "/Pictures/Fotos.photoslibrary", 1'000'000, true), std::nullopt,
         "Größter Brocken: Fotos.photoslibrary – 1 MB", photos},
        {file(home + "/Pictures/Katalog.LRCAT", 1'000'000), std::nullopt, "Größter Brocken: Katalog.LRCAT – 1 MB",
         lightroom},
        {folder(home + "/Pictures/Katalog.lrlibrary", 1'000'000, true), std::nullopt,
         "Größter Brocken: Katalog.lrlibrary – 1 MB", lightroom},
        {folder(home + "/Movies/Schnitt.fcpbundle", 1'000'000, true), std::nullopt,
         "Größter Brocken: Schnitt.fcpbundle – 1 MB", video},
        {folder(home + "/Movies/iMovie.imovielibrary", 1'000'000, true), std::nullopt,
         "Größter Brocken: iMovie.imovielibrary – 1 MB", video},
        {folder(home + "/Documents/Werk.bundle", 1'000'000, true), std::nullopt, "Größter Brocken: Werk.bundle – 1 MB",
         folderText},
        {folder(home + "/Projekte", 12'345'678), std::nullopt, "Größter Brocken: Projekte – 12,3 MB", folderText},
        {file(home + "/Movies/Holiday 2023.mov", 734'003'200), std::nullopt,
         "Größter Brocken: Holiday 2023.mov – 734 MB", fileText},
        {file(home + "/.profile", 2'000'000), std::nullopt, "Größter Brocken: .profile – 2 MB", fileText},
        {lump(home, 3'000'000), std::nullopt, "Größter Brocken: 3 kleinere Dateien – 3 MB", lumpText},
    };
    for (const Case &c : cases) {
        const DiskNotes::Note note = DiskNotes::note(c.entry, c.owner);
        EXPECT_EQ(note.title, c.title) << c.entry.path.toStdString();
        EXPECT_EQ(note.text, c.text) << c.entry.path.toStdString();
    }
    // Only the beginning of the caption is fixed here.
    EXPECT_TRUE(DiskNotes::caption().startsWith("„System & Sonstiges“ sind macOS selbst"));
}

} // namespace
