/*
 * Pins down the German wording and the verdicts of the full scan's steps, and the storage bar's
 * segments and hint, by handing the text functions figures built by hand. No scan is started: what
 * a service would have measured is written straight into the fields. A slot with a partner named
 * _data runs once for each row of that table and fetches the row's columns by name; the remaining
 * slots call the functions directly. Expected sizes use decimal units, so 12'300'000'000 bytes
 * read as 12,3 GB.
 */
#include "FullScanText.h"
#include "OverviewText.h"
#include "TestSuite.h"

#include <QTest>

#include <limits>

using namespace FullScanText;

// Test-data columns keep their values through Qt's meta-type system. The macro specialises a Qt
// template, so it has to stay at global scope with the full type names.
Q_DECLARE_METATYPE(FullScanText::Step)
Q_DECLARE_METATYPE(FullScanText::Figures)
Q_DECLARE_METATYPE(OverviewText::Parts)
Q_DECLARE_METATYPE(StorageInfo)

class FullScanTextTest : public QObject
{
    Q_OBJECT

private slots:
    // All rows are cut from one Figures value that changes from row to row. Each row stores a copy
    // as it is at that moment, so a field set for one row stays set for the later ones until it is
    // overwritten; moving or inserting a row can change what the rows after it test.
    void results_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<Figures>("figures");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");

        Figures f;
        QTest::newRow("disk not measured") << Step::Disk << f << "Nicht gemessen" << false;
        f.disk.measured = true;
        f.disk.total = 1'000'000'000'000;
        f.disk.used = 900'000'000'000;
        // 1000 GB minus 900 GB leaves exactly a tenth, which is not yet ok; the next row, with 101
        // GB free, is.
        QTest::newRow("disk exactly 10 % free") << Step::Disk << f << "100 GB frei" << false;
        f.disk.used = 899'000'000'000;
        f.disk.biggestName = QStringLiteral("Xcode");
        f.disk.biggestSize = 12'300'000'000;
        QTest::newRow("disk with its biggest")
            << Step::Disk << f << "101 GB frei · größter Brocken: Xcode (12,3 GB)" << true;
        // Clears the sizes and the biggest item of the rows above, so that a measured volume with
        // total 0 is tested alone. It must give a text and a verdict that is not ok.
        f.disk = {};
        f.disk.measured = true;
        QTest::newRow("disk of total 0") << Step::Disk << f << "Null KB frei" << false;

        // One byte below the limit. The text already rounds to 50 MB, yet the verdict is still
        // "Kaum Datenreste": the limit applies to the bytes, not to the rounded figure.
        f.leftovers.junk = 49'999'999;
        f.leftovers.trash = 1'000;
        QTest::newRow("little junk") << Step::Leftovers << f << "Kaum Datenreste (50 MB)" << true;
        f.leftovers.junk = 50'000'000;
        f.leftovers.browser = 2'000'000;
        f.leftovers.developer = 3'000'000'000;
        QTest::newRow("junk with every piece")
            << Step::Leftovers << f
            << "50 MB Datenmüll · davon Papierkorb 1 KB · Browser 2 MB · dazu 3 GB Entwickler-Daten" << false;
        // An unmeasured Trash is an empty optional, while the other two are plain zeros; in each
        // case the piece is left out of the text.
        f.leftovers.trash.reset();
        f.leftovers.browser = 0;
        f.leftovers.developer = 0;
        QTest::newRow("junk, Trash unmeasured") << Step::Leftovers << f << "50 MB Datenmüll" << false;

        // With no checks stored the protection part is missing, and that alone does not spoil the
        // verdict.
        f.malware.hasScanned = true;
        QTest::newRow("no checks stored") << Step::Malware << f << "Nichts Auffälliges" << true;
        f.malware.passed = 5;
        f.malware.checks = 6;
        QTest::newRow("five of six") << Step::Malware << f << "Nichts Auffälliges · Schutz 5 von 6" << false;
        f.malware.passed = 6;
        QTest::newRow("six of six") << Step::Malware << f << "Nichts Auffälliges · Schutz 6 von 6" << true;
        // All the checks that could be read have passed, 5 of 5, but one unread check is enough to
        // make the step not ok.
        f.malware.passed = 5;
        f.malware.checks = 5;
        f.malware.unknown = 1;
        QTest::newRow("five of five, one unread")
            << Step::Malware << f << "Nichts Auffälliges · Schutz 5 von 5 · Nicht alle ließen sich prüfen." << false;
        // With 0 checks there is no "0 von 0"; only the sentence about the unread ones remains.
        f.malware.passed = 0;
        f.malware.checks = 0;
        f.malware.unknown = 6;
        QTest::newRow("none could be read")
            << Step::Malware << f << "Nichts Auffälliges · Nicht alle ließen sich prüfen." << false;
        f.malware.passed = 6;
        f.malware.checks = 6;
        f.malware.unknown = 0;
        f.malware.serious = 1;
        QTest::newRow("one finding") << Step::Malware << f << "1 Auffälligkeit · Schutz 6 von 6" << false;
        f.malware.serious = 2;
        QTest::newRow("two findings") << Step::Malware << f << "2 Auffälligkeiten · Schutz 6 von 6" << false;

        // 0.125 is exact in binary, so 12.5 % is a true half and shows that halves round up to 13
        // %.
        f.speed.usedFraction = 0.125;
        f.speed.pressureText = QStringLiteral("Normal");
        QTest::newRow("memory, no processes") << Step::Speed << f << "Arbeitsspeicher 13 % · Normal" << true;
        f.speed.pressure = 2;
        f.speed.pressureText = QStringLiteral("Erhöht");
        f.speed.topProcess = QStringLiteral("Safari");
        QTest::newRow("memory under pressure")
            << Step::Speed << f << "Arbeitsspeicher 13 % · Erhöht · am meisten: Safari" << false;

        QTest::newRow("all up to date") << Step::Updates << f << "Alles aktuell" << true;
        f.updates.systemCheckFailed = true;
        QTest::newRow("macOS check failed") << Step::Updates << f << "macOS konnte nicht geprüft werden" << false;
        // The failed macOS check is still set from the row above: a known update takes precedence
        // over the failure in the text. The next row adds both sources, 1 app and 2 system
        // updates, to 3.
        f.updates.apps = 1;
        QTest::newRow("one update") << Step::Updates << f << "1 Update verfügbar" << false;
        f.updates.system = 2;
        QTest::newRow("three updates") << Step::Updates << f << "3 Updates verfügbar" << false;

        QTest::newRow("no duplicates") << Step::Duplicates << f << "Keine Duplikate" << true;
        f.duplicates.groups = 1;
        f.duplicates.wasted = 4'000'000;
        QTest::newRow("one group") << Step::Duplicates << f << "4 MB doppelt in 1 Gruppe" << false;
        f.duplicates.groups = 3;
        QTest::newRow("three groups") << Step::Duplicates << f << "4 MB doppelt in 3 Gruppen" << false;
    }
    void results()
    {
        QFETCH(Step, step);
        QFETCH(Figures, figures);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(result(step, figures), (Result{text, ok}));
    }

    void progressTexts()
    {
        Figures f;
        QCOMPARE(progressText(Step::Disk, f), QStringLiteral("Wird gemessen …"));
        QCOMPARE(progressText(Step::Duplicates, f), QStringLiteral("Wird gesucht …"));
        QCOMPARE(progressText(Step::Leftovers, f), QStringLiteral("Wird geprüft …"));
        // A progress text reported by the service replaces the step's general wording.
        f.disk.progress = QStringLiteral("Programme …");
        f.malware.progress = QStringLiteral("Startobjekte");
        QCOMPARE(progressText(Step::Disk, f), f.disk.progress);
        QCOMPARE(progressText(Step::Malware, f), f.malware.progress);
    }

    // Without a stored time no step list, whatever the services hold; with one, only the steps
    // whose service holds data show as done.
    void phasesBetweenRuns()
    {
        Figures f;
        f.speed.topProcess = QStringLiteral("Mail");
        QVERIFY(!hasResults(0, f));
        QVERIFY(hasResults(1, f));
        QVERIFY(!hasResults(1, Figures{}));
        QCOMPARE(shownPhase(Step::Speed, {}, 1, f), Phase::Done);
        QCOMPARE(shownPhase(Step::Disk, {}, 1, f), Phase::Waiting);
        QCOMPARE(shownPhase(Step::Speed, {}, 0, f), Phase::Waiting);
        // Disk holds no data, so the derived phase would be Waiting; a phase recorded by the run
        // wins over it.
        QCOMPARE(shownPhase(Step::Disk, {{Step::Disk, Phase::Running}}, 1, f), Phase::Running);
    }

    void subtitles()
    {
        // A fixed present keeps the relative wording stable; 86'400 seconds earlier is one day,
        // hence "gestern".
        const auto now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        QVERIFY(subtitle(false, 0, now).startsWith(QStringLiteral("Macintosh HD, Datenreste, Malware")));
        QCOMPARE(subtitle(false, 1'800'000'000 - 86'400, now),
                 QStringLiteral("Zuletzt gestern. Es wird nichts gelöscht, bevor du es bestätigst."));
        // While a run is going, the stored time does not show.
        QVERIFY(subtitle(true, 1'800'000'000, now).startsWith(QStringLiteral("Clearnook prüft alles auf einmal")));
    }

    // The last segment, "Sonstiges", takes what the named parts leave of the used space. With 1000
    // in total and 400 free, 600 are used; 100 of caches, 50 of logs and 0 of Trash leave 450.
    void segments_data()
    {
        QTest::addColumn<OverviewText::Parts>("parts");
        QTest::addColumn<StorageInfo>("storage");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("other");

        OverviewText::Parts none;
        QTest::newRow("nothing scanned") << none << StorageInfo{1000, 400} << QStringList{"Sonstiges"} << qint64(600);
        QTest::newRow("unreadable volume") << none << StorageInfo{0, 0} << QStringList{"Sonstiges"} << qint64(0);
        OverviewText::Parts some;
        some.caches = 100;
        some.logs = 50;
        // A part set to 0 was measured and gets its segment; a part never set gets none.
        some.trash = 0;
        QTest::newRow("an empty Trash still counts")
            << some << StorageInfo{1000, 400} << QStringList{"Caches", "Protokolle", "Papierkorb", "Sonstiges"}
            << qint64(450);
        OverviewText::Parts many;
        // Two parts of the largest qint64 would overflow a plain sum. The remainder must come out
        // as 0, not as a negative or wrapped number.
        many.largeFiles = std::numeric_limits<qint64>::max();
        many.videos = std::numeric_limits<qint64>::max();
        QTest::newRow("parts beyond the used space")
            << many << StorageInfo{1000, 400} << QStringList{"Große Dateien", "Videos", "Sonstiges"} << qint64(0);
    }
    void segments()
    {
        QFETCH(OverviewText::Parts, parts);
        QFETCH(StorageInfo, storage);
        QFETCH(QStringList, names);
        QFETCH(qint64, other);
        const auto list = OverviewText::segments(parts, storage);
        QStringList shown;
        for (const auto &segment : list)
            shown << segment.name;
        // Compared first because a mismatch ends the slot: each expected list has at least one
        // name, so last() below is never called on an empty list.
        QCOMPARE(shown, names);
        QCOMPARE(list.last().bytes, other);
    }

    void hints()
    {
        const QString full =
            QStringLiteral("Dein Speicher ist fast voll. Unten findest du, wo du am meisten Platz gewinnst.");
        // Exactly a tenth free is not yet "fast voll" here, 99 of 1000 is. The disk step above
        // draws its line differently and is already not ok at exactly a tenth. A total of 0, or
        // more free than the total, must not raise the warning either.
        QCOMPARE(OverviewText::hint({1000, 100}), QStringLiteral("Hier siehst du, was Clearnook bisher gefunden hat."));
        QCOMPARE(OverviewText::hint({1000, 99}), full);
        QCOMPARE(OverviewText::hint({0, 0}), QStringLiteral("Hier siehst du, was Clearnook bisher gefunden hat."));
        QCOMPARE(OverviewText::hint({1000, 5000}),
                 QStringLiteral("Hier siehst du, was Clearnook bisher gefunden hat."));
    }
};

static const bool registered = TestSuite::add<FullScanTextTest>();

#include "FullScanTextTest.moc"
