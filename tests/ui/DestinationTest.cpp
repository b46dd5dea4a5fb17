/*
 * Pins the table of destinations with its order, raw values, titles, icons and colours, both
 * through the Destinations functions and through DestinationTable, which serves QML. The rows of
 * tableInOrder are tagged with their position, and the test turns that tag back into the number it
 * looks up. The other tests cover texts that name no destination, the switch between light and
 * dark, and numbers outside the table.
 */
#include "DestinationTable.h"
#include "Edition.h"
#include "TestSuite.h"
#include "Theme.h"

#include <QSignalSpy>
#include <QTest>

class DestinationTest : public QObject
{
    Q_OBJECT

private slots:
    void tableInOrder_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        // The expected colours are read from Theme while the rows are built, so the appearance
        // must not change between then and the test itself.
        QTest::addColumn<QColor>("color");

        // The tag is data here: a new destination needs a row tagged with its exact position, and
        // the expected size has to grow with it.
        QTest::newRow("0") << "overview"
                           << "Übersicht"
                           << "internaldrive" << Theme::accent();
        QTest::newRow("1") << "photos"
                           << "Fotos"
                           << "photo.on.rectangle.angled" << Theme::photos();
        QTest::newRow("2") << "contacts"
                           << "Kontakte"
                           << "person.2" << Theme::contacts();
        QTest::newRow("3") << "disk"
                           << "Macintosh HD"
                           << "chart.pie" << Theme::disk();
        QTest::newRow("4") << "largeFiles"
                           << "Große Dateien"
                           << "doc.zipper" << Theme::files();
        QTest::newRow("5") << "duplicates"
                           << "Doppelte Dateien"
                           << "doc.on.doc" << Theme::duplicates();
        QTest::newRow("6") << "caches"
                           << "Caches & Protokolle"
                           << "shippingbox" << Theme::caches();
        QTest::newRow("7") << "trash"
                           << "Papierkorb"
                           << "trash" << Theme::trash();
        QTest::newRow("8") << "mail"
                           << "Mails"
                           << "envelope" << Theme::mail();
        QTest::newRow("9") << "uninstall"
                           << "Programme entfernen"
                           << "xmark.bin" << Theme::uninstall();
        QTest::newRow("10") << "security"
                            << "Malware-Check"
                            << "checkmark.shield" << Theme::security();
        QTest::newRow("11") << "background"
                            << "Versteckte Programme"
                            << "eye.slash" << Theme::background();
        QTest::newRow("12") << "speed"
                            << "Beschleunigen"
                            << "gauge.with.dots.needle.67percent" << Theme::speed();
        QTest::newRow("13") << "updates"
                            << "Updates"
                            << "arrow.down.app" << Theme::updates();
    }

    void tableInOrder()
    {
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QColor, color);

        // Tag "7" becomes 7 and selects the trash; the tags 0 to 13 match the size of 14.
        const int order = QString::fromLatin1(QTest::currentDataTag()).toInt();
        QCOMPARE(Destinations::all().size(), 14);
        const Destination destination = Destinations::all().at(order);
        // The enum's number equals its position in the list. colorsFollowTheAppearance relies on
        // this when it indexes colors() with int(Destination::Photos).
        QCOMPARE(int(destination), order);
        QCOMPARE(Destinations::rawValue(destination), raw);
        // The way back from the raw value must lead to the same destination, so no two rows may
        // share one.
        QCOMPARE(Destinations::fromRawValue(raw), destination);
        QCOMPARE(Destinations::title(destination), title);
        QCOMPARE(Destinations::icon(destination), icon);
        QCOMPARE(Destinations::color(destination), color);
        QVERIFY(Edition::isAvailable(destination));

        // QML sees the same table.
        DestinationTable table;
        QCOMPARE(table.all().at(order).toInt(), order);
        QCOMPARE(table.title(destination), title);
        QCOMPARE(table.fromRawValue(raw), order);
    }

    void onlyExactRawValuesMakeADestination_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("other case") << "LargeFiles";
        QTest::newRow("lower case") << "largefiles";
        QTest::newRow("blank after") << "largeFiles ";
        // The title is for display only and is not accepted in place of the raw value
        // "largeFiles".
        QTest::newRow("title") << "Große Dateien";
        QTest::newRow("empty") << "";
    }

    void onlyExactRawValuesMakeADestination()
    {
        QFETCH(QString, text);
        QCOMPARE(Destinations::fromRawValue(text), std::nullopt);
        // QML gets -1 where C++ gets an empty optional; no position in the table can equal it.
        QCOMPARE(DestinationTable().fromRawValue(text), -1);
    }

    // Standard colours change with the appearance, and bindings on `colors` hear of it.
    void colorsFollowTheAppearance()
    {
        DestinationTable table;
        QSignalSpy changes(&table, &DestinationTable::colorsChanged);
        const QColor light = table.colors().at(int(Destination::Photos)).value<QColor>();
        // The theme is shared by the whole process, so the test has to switch back to light for
        // those that run after it.
        Theme::shared()->setDark(true);
        const QColor dark = table.colors().at(int(Destination::Photos)).value<QColor>();
        Theme::shared()->setDark(false);
        // One signal for each switch, which presumes that the test began in the light appearance.
        QCOMPARE(changes.count(), 2);
        QVERIFY(light != dark);
        QCOMPARE(table.colors().at(int(Destination::Photos)).value<QColor>(), light);
        QCOMPARE(table.colors().at(int(Destination::Disk)).value<QColor>(), Theme::disk());
    }

    // QML may hand over any number.
    void unknownNumbersStayInBounds()
    {
        DestinationTable table;
        // 99 lies beyond the last position 13 and -1 before the first; both fall back to the entry
        // at 0, the overview.
        QCOMPARE(table.title(Destination(99)), QStringLiteral("Übersicht"));
        QCOMPARE(table.icon(Destination(-1)), QStringLiteral("internaldrive"));
    }
};

static const bool registered = TestSuite::add<DestinationTest>();
#include "DestinationTest.moc"
