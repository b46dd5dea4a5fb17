/*
 * Checks the texts and busy mark of the overview cards against a table of figures. The table's
 * test asks OverviewCards::shown directly, then sends the same figures through a WatchFigures
 * object and reads the card's map, so both ways must agree with the row. A second test counts the
 * change signal of WatchFigures. The class registers itself with TestSuite during static
 * initialisation, which is why no main stands here.
 */
#include "OverviewCards.h"
#include "TestSuite.h"
#include "WatchFigures.h"

#include <QSignalSpy>
#include <QTest>

using Card = OverviewCards::Card;

namespace {

// The figures of one row: the full scan's and the cards' own.
struct Given {
    FullScanText::Figures scan;
    OverviewCards::Figures cards;
};

// Starts from default figures and lets the callback change just the fields a row is about, so a
// row states its difference from a page nothing has been measured for yet.
Given given(const std::function<void(FullScanText::Figures &, OverviewCards::Figures &)> &setUp)
{
    Given g;
    setUp(g.scan, g.cards);
    return g;
}

} // namespace

// Test data columns store their values by meta type, so both types are declared before the data
// function uses them.
Q_DECLARE_METATYPE(Given)
Q_DECLARE_METATYPE(Card)

// Each card's value, caption, button and busy mark in the states the page shows.
class OverviewCardsTest : public QObject
{
    Q_OBJECT

private slots:
    void cardsInTheirStates_data()
    {
        QTest::addColumn<Card>("card");
        QTest::addColumn<Given>("figures");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("busy");
        using S = FullScanText::Figures;
        using C = OverviewCards::Figures;
        // The texts hold umlauts and an ellipsis character, so they are decoded as UTF-8
        // explicitly. A row without a last argument expects a card that is not busy.
        const auto row = [](const char *name, Card card, Given figures, const char *value, const char *detail,
                            const char *button, bool busy = false) {
            QTest::newRow(name) << card << figures << QString::fromUtf8(value) << QString::fromUtf8(detail)
                                << QString::fromUtf8(button) << busy;
        };
        const Given fresh;

        const char *diskOpen = "Was belegt wie viel Platz? Ordner zum Aufklappen.";
        row("disk, fresh", Card::Disk, fresh, "Noch offen", diskOpen, "Messen");
        row("disk, measuring", Card::Disk, given([](S &, C &c) { c.diskScanning = true; }), "…", diskOpen, "Messen",
            true);
        // Having scanned and having something to name are separate: with no biggest item the value
        // stays open, but the button already changes from Messen to Ansehen.
        row("disk, measured empty", Card::Disk, given([](S &s, C &) { s.disk.hasScanned = true; }), "Noch offen",
            diskOpen, "Ansehen");
        row("disk, biggest", Card::Disk, given([](S &s, C &) {
                s.disk.hasScanned = true;
                s.disk.biggestName = QStringLiteral("Xcode");
                s.disk.biggestSize = 1'500'000'000;
            }),
            "1,5 GB", "Größter Brocken: Xcode", "Ansehen");

        const char *caches = "Caches, temporäre Dateien, Protokolle, Browser-Caches und Papierkorb.";
        row("caches, scanning", Card::Caches, given([](S &, C &c) { c.cachesScanning = true; }), "…", caches,
            "Aufräumen", true);
        // Sizes use decimal units, one decimal place and a German comma: 12'345'678 bytes are
        // 12.345678 MB and read as 12,3 MB.
        row("caches, scanned", Card::Caches, given([](S &s, C &) {
                s.leftovers.hasScanned = true;
                s.leftovers.junk = 12'345'678;
            }),
            "12,3 MB", caches, "Aufräumen");

        row("large files, fresh", Card::LargeFiles, fresh, "Noch offen", "Downloads, Schreibtisch, Dokumente und mehr",
            "Suchen");
        row("large files, found", Card::LargeFiles, given([](S &, C &c) {
                // Filled by position, so the order of the struct's fields matters. The size
                // returns in the value, the 3 and the 100 in the detail, and the result stays
                // visible although the card is busy.
                c.largeFiles = {true, true, 1'500'000'000, 3, 100};
            }),
            "1,5 GB", "3 Dateien über 100 MB", "Ansehen", true);

        const char *notCounted = "Erst beim Leeren wird der Platz frei.";
        // A Trash that was not counted reads as filled; Leer needs a known count of 0.
        row("trash, never looked at", Card::Trash, fresh, "Gefüllt", notCounted, "Ansehen");
        row("trash, measured but not counted", Card::Trash, given([](S &s, C &) { s.leftovers.trash = 1'500'000; }),
            "1,5 MB", notCounted, "Ansehen");
        row("trash, empty", Card::Trash, given([](S &s, C &c) {
                c.trashCount = 0;
                s.leftovers.trash = 0;
            }),
            "Leer", "Nichts zu tun.", "Ansehen");
        // Size and count are used apart: 1'500'000 bytes give the value, the 7 gives the detail.
        // Without a size, as in the next row, the value falls back to Gefüllt.
        row("trash, holds items", Card::Trash, given([](S &s, C &c) {
                c.trashCount = 7;
                c.trashScanning = true;
                s.leftovers.trash = 1'500'000;
            }),
            "1,5 MB", "7 Objekte warten aufs Leeren.", "Ansehen", true);
        row("trash, counted but not measured", Card::Trash, given([](S &, C &c) { c.trashCount = 7; }), "Gefüllt",
            "7 Objekte warten aufs Leeren.", "Ansehen");

        row("photos, no access", Card::Photos, fresh, "…", "Duplikate, Bildschirmfotos und große Videos finden",
            "Prüfen");
        // Before a scan the value is the 1234 photos of the library; after it, in the next row,
        // the 5 groups found.
        row("photos, counted", Card::Photos, given([](S &, C &c) {
                c.photos = {true, false, false, 0, 1234};
            }),
            "1234", "Fotos in deiner Mediathek – noch nicht geprüft", "Prüfen");
        row("photos, scanned", Card::Photos, given([](S &, C &c) {
                c.photos = {true, true, true, 5, 1234};
            }),
            "5", "Gruppen mit doppelten oder ähnlichen Fotos", "Ansehen", true);

        row("contacts, fresh", Card::Contacts, fresh, "…", "Doppelte finden und zusammenführen", "Ansehen");
        row("contacts, scanned", Card::Contacts, given([](S &, C &c) {
                c.contacts = {true, false, 3, 250};
            }),
            "3", "mögliche Doppelte bei 250 Kontakten", "Ansehen");

        row("security, no checks yet", Card::Security, given([](S &, C &c) { c.securityScanning = true; }), "…",
            "Wird geprüft …", "Malware-Check", true);
        const auto score = [](int passed, int checks, int unknown) {
            return given([=](S &s, C &) {
                s.malware.passed = passed;
                s.malware.checks = checks;
                s.malware.unknown = unknown;
            });
        };
        // A check that is off outweighs one that can't be read: unknown is 1 here too, yet the
        // detail speaks of the missing two. In the next row, with 9 of 9, the 1 decides the text.
        row("security, one off", Card::Security, score(7, 9, 1), "7 von 9", "Nicht alle Schutzfunktionen sind an.",
            "Malware-Check");
        row("security, unreadable", Card::Security, score(9, 9, 1), "9 von 9", "Nicht alle ließen sich prüfen.",
            "Malware-Check");
        row("security, all on", Card::Security, score(9, 9, 0), "9 von 9", "Alle Schutzfunktionen sind an.",
            "Malware-Check");

        // 0.625 is exact in binary, so 62.5 is a true half; rounding halves to even would give 62
        // and fail here.
        row("memory, a half rounds up", Card::Memory, given([](S &s, C &) {
                s.speed.usedFraction = 0.625;
                s.speed.pressureText = QStringLiteral("Normal");
            }),
            "63 %", "Speicherdruck: Normal", "Beschleunigen");

        // Unlike the disk card, this one keeps Noch offen while its first search runs.
        row("updates, fresh", Card::Updates, given([](S &, C &c) { c.updatesChecking = true; }), "Noch offen",
            "macOS, App Store und weitere Programme", "Suchen", true);
        // The value adds both kinds: 2 + 1 = 3. After a check that found none, the last row
        // expects 0 rather than Noch offen.
        row("updates, checked", Card::Updates, given([](S &s, C &) {
                s.updates.hasChecked = true;
                s.updates.apps = 2;
                s.updates.system = 1;
            }),
            "3", "für macOS und deine Programme", "Ansehen");
        row("updates, none", Card::Updates, given([](S &s, C &) { s.updates.hasChecked = true; }), "0",
            "für macOS und deine Programme", "Ansehen");
    }
    void cardsInTheirStates()
    {
        QFETCH(Card, card);
        QFETCH(Given, figures);
        QFETCH(QString, value);
        QFETCH(QString, detail);
        QFETCH(QString, button);
        QFETCH(bool, busy);
        const OverviewCards::Shown shown = OverviewCards::shown(card, figures.scan, figures.cards);
        QCOMPARE(shown.value, value);
        QCOMPARE(shown.detail, detail);
        QCOMPARE(shown.buttonText, button);
        QCOMPARE(shown.isBusy, busy);

        // The page reads the same through the figures' map, under the card's name.
        WatchFigures watch(nullptr);
        watch.set({figures.scan, {}, figures.cards});
        // An unknown name would give an empty map here, and its empty value text would not match
        // the row's.
        const QVariantMap read = watch.cards().value(OverviewCards::name(card)).toMap();
        QCOMPARE(read.value(QStringLiteral("value")).toString(), value);
        QCOMPARE(read.value(QStringLiteral("detail")).toString(), detail);
        QCOMPARE(read.value(QStringLiteral("buttonText")).toString(), button);
        QCOMPARE(read.value(QStringLiteral("isBusy")).toBool(), busy);
    }

    // A change is announced once, and setting the same figures again announces nothing.
    void changesAreAnnouncedOnce()
    {
        WatchFigures watch(nullptr);
        QSignalSpy changed(&watch, &WatchFigures::changed);
        WatchFigures::Values values;
        // Default figures equal what a new object holds, so this call must stay silent.
        watch.set(values);
        QCOMPARE(changed.size(), 0);
        values.cards.contacts.scanning = true;
        watch.set(values);
        watch.set(values);
        QCOMPARE(changed.size(), 1);
        QVERIFY(watch.cards().value(QStringLiteral("contactsCard")).toMap().value(QStringLiteral("isBusy")).toBool());
    }
};

// The initialiser does the registration before main starts; being static, the name can be reused
// by the refresh test.
static const bool registered = TestSuite::add<OverviewCardsTest>();

#include "OverviewCardsTest.moc"
