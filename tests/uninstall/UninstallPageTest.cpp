/*
 * Calls static functions of UninstallPage on hand-built apps and leftovers and compares the
 * resulting order, byte totals and German texts with literal expectations, so no page is created.
 * Small builders fill in the fields a case needs, and tables hold one input and its expected
 * result per row. The tests share no state, and their EXPECT checks let the remaining rows run
 * after a mismatch.
 */
#include "UninstallPage.h"
#include "ByteText.h"

#include <gtest/gtest.h>

// What the uninstaller page derives from the service's lists.
namespace {

RemovableApp app(const QString &name, qint64 size, std::optional<QDateTime> used = {})
{
    RemovableApp a;
    a.url = "/Applications/" + name + ".app";
    a.name = name;
    a.size = size;
    a.lastUsed = std::move(used);
    return a;
}

Leftover item(const QString &url, std::optional<qint64> size, bool admin = false)
{
    Leftover l;
    l.url = url;
    l.size = size;
    l.needsAdmin = admin;
    return l;
}

// Reduces the result to names in list order, so one comparison covers both the filtering and the
// sorting.
QStringList names(const QList<RemovableApp> &apps)
{
    QStringList list;
    for (const RemovableApp &a : apps)
        list.append(a.name);
    return list;
}

TEST(UninstallPage, SearchAndOrders)
{
    const QDateTime day(QDate(2024, 4, 1), QTime(12, 0));
    // Three apps share size 40, which shows how ties fall: by size they keep their input order,
    // Zeta 10, zeta 2, Bar. By name, case is ignored and numbers compare by value, so zeta 2
    // precedes Zeta 10. By use, apps without a date come first, then the oldest date.
    const QList<RemovableApp> apps = {app("Ärger", 50), app("Zeta 10", 40, day.addDays(3)), app("zeta 2", 40),
                                      app("Bar", 40, day), app("Arger", 10, day.addDays(1))};
    using S = UninstallPage::Sort;
    const struct {
        QString search;
        S sort;
        QStringList expected;
    } cases[] = {
        {"", S::Size, {"Ärger", "Zeta 10", "zeta 2", "Bar", "Arger"}},
        {"", S::Name, {"Arger", "Ärger", "Bar", "zeta 2", "Zeta 10"}},
        {"", S::Used, {"Ärger", "zeta 2", "Bar", "Arger", "Zeta 10"}},
        {"ZETA", S::Size, {"Zeta 10", "zeta 2"}},
        {"arger", S::Size, {"Arger"}}, // accents count
        {" ", S::Size, {"Zeta 10", "zeta 2"}},
        {"nichts", S::Name, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(UninstallPage::shownApps(apps, c.search, c.sort)), c.expected)
            << c.search.toStdString() << " " << int(c.sort);
    EXPECT_EQ(UninstallPage::sortFromRawValue("Zuletzt benutzt"), S::Used);
    // An unknown raw value gives nullopt, not a default order.
    EXPECT_EQ(UninstallPage::sortFromRawValue("größe"), std::nullopt);
}

TEST(UninstallPage, TotalAndConfirmation)
{
    RemovableApp a = app("Skyline", 1'000'000);
    // "/b" has no known size: it adds nothing to the total but still counts as a rest. With
    // nothing excluded that gives 1'000'000 + 500'000 + 250'000 = 1'750'000 and 3 Reste.
    const QList<Leftover> leftovers = {item("/a", 500'000), item("/b", std::nullopt, true), item("/c", 250'000)};
    const QString tail = ") werden entfernt.\n\n„Endgültig deinstallieren“ löscht sofort und kann nicht rückgängig "
                         "gemacht werden. „Nur in den Papierkorb“ ist die vorsichtige Wahl.";
    const struct {
        std::optional<QList<Leftover>> leftovers;
        QSet<QString> excluded;
        bool running;
        bool appStore;
        qint64 total;
        QString text;
    } cases[] = {
        {std::nullopt, {}, false, false, 1'000'000, "Das Programm und 0 Reste (" + byteText(1'000'000) + tail},
        {leftovers, {"/b", "/c"}, false, false, 1'500'000, "Das Programm und 1 Rest (" + byteText(1'500'000) + tail},
        {leftovers,
         {"/a", "/b", "/c"},
         false,
         true,
         1'000'000,
         "Das Programm und 0 Reste (" + byteText(1'000'000) + tail + "\n\nmacOS fragt nach deinem Admin-Passwort."},
        {leftovers,
         {},
         true,
         false,
         1'750'000,
         "Das Programm und 3 Reste (" + byteText(1'750'000) + tail
             + "\n\nSkyline wird vorher beendet.\n\nmacOS fragt nach deinem Admin-Passwort."},
    };
    for (const auto &c : cases) {
        // The rows share one app, so this flag must be set before both calls. An App Store app
        // brings the password sentence even with every leftover excluded.
        a.fromAppStore = c.appStore;
        EXPECT_EQ(UninstallPage::totalSize(a, c.leftovers, c.excluded), c.total);
        EXPECT_EQ(UninstallPage::confirmText(a, c.leftovers, c.excluded, c.running), c.text);
    }
}

TEST(UninstallPage, RowsAndCaptions)
{
    EXPECT_EQ(UninstallPage::usedText(std::nullopt), "Nie oder unbekannt benutzt");
    // Only the prefix is compared, because the rest depends on the day of the run.
    EXPECT_TRUE(UninstallPage::usedText(QDateTime::currentDateTime().addDays(-1)).startsWith("Zuletzt benutzt "));
    EXPECT_EQ(UninstallPage::placeSymbol("Installationsbeleg"), "doc.text.magnifyingglass");
    EXPECT_EQ(UninstallPage::placeSymbol("Skripte"), "doc");
    // Needs both permissions at first: the password badge wins, and the container badge shows only
    // once needsAdmin is cleared.
    Leftover l = item("/x", 1, true);
    l.isContainer = true;
    EXPECT_EQ(UninstallPage::badge(l), "Admin-Passwort");
    l.needsAdmin = false;
    EXPECT_EQ(UninstallPage::badge(l), "Festplattenvollzugriff");
    l.isContainer = false;
    EXPECT_EQ(UninstallPage::badge(l), "");
}

} // namespace
