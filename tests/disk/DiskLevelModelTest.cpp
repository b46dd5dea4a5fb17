/*
 * Measures a small real file tree once and checks how the level model turns the result into rows.
 * setResult brings in the measurement and the size of the system entry, setFolder picks the level
 * shown, and the rows are then read through roles. The tests only read the shared tree and result,
 * and those that look at levels build a model of their own, so their order does not matter.
 */
#include "DiskLevelModel.h"
#include "TestFiles.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The disk page's level model over a measured tree in a temporary folder.
class DiskLevelModelTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    DiskAnalyzer::Result result;
    QString path(const QString &relative) const { return dir.path() + u'/' + relative; }

    // Reads one role from each row as text, which is why boolean roles are compared with "true"
    // and "false" below.
    static QStringList column(const DiskLevelModel &model, int role)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values.push_back(model.data(model.index(row), role).toString());
        return values;
    }

private slots:
    // Qt Test runs this once before the test functions, and skips them if it fails. The sizes fix
    // the order expected later: Apps has about 4.7 MB and Home about 4.1 MB. Inside Home come
    // Library with 3 MB, movie.mov with 1.1 MB, Docs with 8192 bytes and the lumped 4096.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        for (const auto &[relative, bytes] : std::initializer_list<std::pair<QString, qint64>>{
                 {"Apps/Tidbit.app/Contents/x", 2'000'000},
                 {"Apps/Photos Library.PHOTOSLIBRARY/db", 1'500'000},
                 {"Apps/Kit.bundle/x", 1'200'000},
                 {"Home/Library/Containers/com.tidbit.mac/Data/big", 3'000'000},
                 {"Home/Docs/sub/a", 8192},
                 {"Home/movie.mov", 1'100'000},
                 {"Home/small", 4096},
             })
            QVERIFY(TestFiles::allocate(path(relative), bytes));
        QVERIFY(QDir().mkpath(path("Empty")));
        result = DiskAnalyzer::analyze(
            {{"Programme", path("Apps")}, {"Benutzerordner", path("Home")}, {"Geteilt", path("Empty")}}, path("Home"),
            {});
        // Set by hand, so the expected fractions do not depend on how full the machine's volume
        // is.
        result.used = result.measured + 1000;
    }

    void topLevelLargestFirstWithTheSystemEntry()
    {
        DiskLevelModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        model.setResult(result, 1000);
        QCOMPARE(column(model, DiskLevelModel::NameRole),
                 QStringList({"Programme", "Benutzerordner", "System & Sonstiges", "Geteilt"}));
        const DiskEntry system = model.entry(2);
        QCOMPARE(system.kind, DiskEntry::Kind::System);
        QCOMPARE(system.size, 1000);
        QCOMPARE(model.data(model.index(3), DiskLevelModel::SizeRole).toDouble(), 0.0);
        // Against the used bytes of the volume.
        QCOMPARE(model.data(model.index(2), DiskLevelModel::FractionRole).toDouble(), 1000.0 / double(result.used));
        // Neither the system entry, which is no folder, nor the empty root can be opened.
        QCOMPARE(column(model, DiskLevelModel::OpensRole), QStringList({"true", "true", "false", "false"}));

        // Equal sizes: the roots in their order, the system entry after them.
        DiskAnalyzer::Result even = result;
        // Makes the system entry exactly as large as the second root, so only the tie rule decides
        // their order.
        model.setResult(even, result.roots[1].size);
        QCOMPARE(column(model, DiskLevelModel::NameRole).mid(1, 2),
                 QStringList({"Benutzerordner", "System & Sonstiges"}));
    }

    // Without a model tester here: it reads every row, and the test counts what is made.
    void aFolderLevelWithBadges()
    {
        DiskLevelModel model;
        QStringList asked;
        model.setAppName([&](const QString &p) -> std::optional<QString> {
            asked.push_back(p);
            return p.contains("/Containers/com.tidbit.mac") ? std::optional<QString>("Tidbit") : std::nullopt;
        });
        model.setResult(result, 0);
        // Attached after setResult, so it counts the folder change alone.
        QSignalSpy counted(&model, &DiskLevelModel::countChanged);
        model.setFolder(path("Apps"));
        QCOMPARE(counted.count(), 1);
        // Nothing is made before a view asks.
        QVERIFY(asked.isEmpty());
        // The shown name loses .app but keeps the other extensions.
        QCOMPARE(column(model, DiskLevelModel::NameRole),
                 QStringList({"Tidbit", "Photos Library.PHOTOSLIBRARY", "Kit.bundle"}));
        QCOMPARE(column(model, DiskLevelModel::PackageBadgeRole), QStringList({"Programm", "Mediathek", "Paket"}));
        QCOMPARE(column(model, DiskLevelModel::OpensRole), QStringList({"false", "false", "false"}));
        // Against the folder's size.
        QCOMPARE(model.data(model.index(0), DiskLevelModel::FractionRole).toDouble(),
                 double(model.entry(0).size) / double(result.size(path("Apps"))));
        // Three rows, one request each, although several roles have been read by now.
        QCOMPARE(asked.size(), 3);
        column(model, DiskLevelModel::NameRole);
        QCOMPARE(asked.size(), 3); // rows are kept once made

        model.setFolder(path("Home/Library/Containers"));
        QCOMPARE(column(model, DiskLevelModel::AppBadgeRole), QStringList({"Tidbit"}));
        // Unlike the packages above, the container is an ordinary folder, so it opens while
        // carrying the app's name as a badge.
        QCOMPARE(column(model, DiskLevelModel::OpensRole), QStringList({"true"}));
        model.setFolder(path("Home"));
        QCOMPARE(column(model, DiskLevelModel::NameRole),
                 QStringList({"Library", "movie.mov", "Docs", "1 kleinere Dateien"}));
        QCOMPARE(column(model, DiskLevelModel::PackageBadgeRole), QStringList({"", "", "", ""}));
        QCOMPARE(model.entry(3).kind, DiskEntry::Kind::SmallFiles);
        // A folder without a list, and one of another measurement.
        model.setFolder(path("Empty"));
        QCOMPARE(model.rowCount(), 0);
        model.setFolder("/nowhere");
        QCOMPARE(model.rowCount(), 0);
        model.setResult(std::nullopt, 0);
        model.setFolder({});
        QCOMPARE(model.rowCount(), 0);
    }

    void packageBadgesByExtension()
    {
        // The extension alone decides, in upper or lower case, and nothing has to exist on disk. A
        // bundle named just .app has nothing before the dot and counts as a plain package.
        const std::pair<const char *, const char *> cases[] = {
            {"/A/Safari.app", "Programm"},           {"/A/X.APP", "Programm"},
            {"/P/Fotos.photoslibrary", "Mediathek"}, {"/P/K.lrlibrary", "Mediathek"},
            {"/M/F.fcpbundle", "Mediathek"},         {"/M/I.imovielibrary", "Mediathek"},
            {"/M/Music.musiclibrary", "Mediathek"},  {"/M/TV.tvlibrary", "Mediathek"},
            {"/L/Kit.framework", "Paket"},           {"/L/.app", "Paket"},
        };
        for (const auto &[path, badge] : cases)
            QCOMPARE(DiskLevelModel::packageBadge(path), QString(badge));
    }
};

QTEST_GUILESS_MAIN(DiskLevelModelTest)
#include "DiskLevelModelTest.moc"
