// The photo service over a stand-in library written in the test's home: counts, the scan's four
// lists, deletion and forgetting, and what happens when access or the library changes under it.
#include "HostileFiles.h"
#include "LibraryWriter.h"
#include "PhotoLibraryService.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using PhotoLibrary::Asset;

namespace {

// A picture of a few soft shapes; `shift` moves them a little, as between shots of a burst.
QByteArray scene(int seed, int shift = 0, int width = 320, int height = 240)
{
    // The picture depends on nothing but the arguments, so a second call with the same seed and
    // shift draws the same scene, and another seed changes both the colours and the places of the
    // shapes.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 6; ++k) {
        painter.setBrush(QColor::fromHsv((seed * 31 + k * 60) % 360, 200, 80 + 25 * k));
        painter.setPen(Qt::NoPen);
        // The shift is added after the modulo, so it nudges a shape and does not wrap it to the
        // other edge. For seed 2 and k = 0 the centre is (26, 14), and with shift 2 it is (28,
        // 14); the colours stay the same.
        painter.drawEllipse(QPointF((seed * 13 + k * 53) % width + shift, (seed * 7 + k * 41) % height), 20 + 9 * k,
                            30 + 5 * k);
    }
    // The painter has to let go of the image before it is encoded, so that all drawing is finished
    // in the bytes that are saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// One string per group with the identifiers in group order, such as "a,a2,a3", so a comparison
// covers the members, their order and the order of the groups.
QStringList idsOf(const QList<PhotoGroup> &groups)
{
    QStringList all;
    for (const PhotoGroup &group : groups)
        all.append(group.assetIds().join(QLatin1Char(',')));
    return all;
}

QStringList idsOf(const QList<SizedAsset> &items)
{
    QStringList all;
    for (const SizedAsset &item : items)
        all.append(item.id());
    return all;
}

} // namespace

// The tests share no service: each makes its own. What they do share lies in files, namely the
// library, the state keys and the events log, and init puts the library and the keys back before
// each test.
class PhotoServiceTest : public QObject
{
    Q_OBJECT

private:
    // Used as the simulated root only when the tests run outside a simulated Mac. It is a member
    // so that the folder lasts as long as the test object and is removed with it.
    QTemporaryDir m_root;

    // Simulation::setState answers with a text that is empty on success. QCOMPARE returns only
    // from this helper, so after a failure the calling test is marked failed but runs on.
    void setState(const QString &key, const QString &value)
    {
        QCOMPARE(Simulation::setState(QStringLiteral("photos"), key, value), QString());
    }
    // A key that was not set has no file. The failed removal is ignored, as the outcome is the
    // same.
    void clearState(const QString &key) { QFile::remove(Simulation::statePath(QStringLiteral("photos"), key)); }
    // Reads the whole log anew at each call. Entries of earlier tests may be in it, so a test that
    // counts entries takes a reading beforehand and compares with that.
    QString events() { return QString::fromUtf8(TestFiles::readFile(Simulation::eventsPath())); }

    // copies a, a2, a3 (byte-equal); b1–b2 a burst a minute apart; c1–c2 the same scene 600 s
    // apart; screenshots s1 (dated) and s2 (undated); videos v1, v2 of equal size, v3 larger.
    void writeLibrary()
    {
        LibraryWriter library;
        // Encoded once and written three times, which makes the three copies equal byte for byte.
        const QByteArray a = scene(1);
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("a2"), QStringLiteral("a3")})
            library.file(QStringLiteral("originals/%1.jpg").arg(name), a);
        library.file(QStringLiteral("originals/b1.jpg"), scene(2));
        // The same seed with a shift of 2 gives a picture that looks nearly the same but is
        // another file: alike enough for the similar groups, not for the duplicates.
        library.file(QStringLiteral("originals/b2.jpg"), scene(2, 2));
        library.file(QStringLiteral("originals/c.jpg"), scene(3));
        library.file(QStringLiteral("originals/s.jpg"), scene(4));
        // Just 100 filler bytes, shared by the three videos. The sizes the tests expect come from
        // the resource records, not from the length of this file.
        library.file(QStringLiteral("originals/v.mov"), QByteArray(100, 'v'));
        // Kind 1 is a photo and kind 2 a video. Subtype 4 marks the photos that the scan lists as
        // screenshots.
        auto image = [&](const QString &id, const QString &created, const QString &file, int subtypes = 0) {
            library.asset(id, 1, created, 320, 240, subtypes);
            library.resource(id, 1, QStringLiteral("originals/") + file);
        };
        image(QStringLiteral("a"), QStringLiteral("2024-01-01T10:00:00Z"), QStringLiteral("a.jpg"));
        image(QStringLiteral("a2"), QStringLiteral("2024-01-02T10:00:00Z"), QStringLiteral("a2.jpg"));
        image(QStringLiteral("a3"), QStringLiteral("2024-01-03T10:00:00Z"), QStringLiteral("a3.jpg"));
        image(QStringLiteral("b1"), QStringLiteral("2024-02-01T10:00:00Z"), QStringLiteral("b1.jpg"));
        image(QStringLiteral("b2"), QStringLiteral("2024-02-01T10:01:00Z"), QStringLiteral("b2.jpg"));
        image(QStringLiteral("c1"), QStringLiteral("2024-03-01T10:00:00Z"), QStringLiteral("c.jpg"));
        library.asset(QStringLiteral("c2"), 1, QStringLiteral("2024-03-01T10:10:00Z"), 320, 240);
        // c2 points at the same original as c1 but is recorded with a size of 1, so the two differ
        // in recorded size and in time though they show the same picture. Neither may appear in a
        // group.
        library.resource(QStringLiteral("c2"), 1, QStringLiteral("originals/c.jpg"), QStringLiteral("1"));
        image(QStringLiteral("s1"), QStringLiteral("2024-04-01T10:00:00Z"), QStringLiteral("s.jpg"), 4);
        // An empty creation date makes this the undated one. The three screenshots share one
        // original, and still the expected duplicates do not name them: screenshots stay out of
        // the groups.
        image(QStringLiteral("s2"), {}, QStringLiteral("s.jpg"), 4);
        image(QStringLiteral("s3"), QStringLiteral("2024-04-02T10:00:00Z"), QStringLiteral("s.jpg"), 4);
        // v2 is the largest with 900, while v1 and v3 tie at 500. The tie shows that equal sizes
        // keep the library's order.
        for (const auto &[id, size] : {std::pair{QStringLiteral("v1"), 500}, std::pair{QStringLiteral("v2"), 900},
                                       std::pair{QStringLiteral("v3"), 500}}) {
            library.asset(id, 2, QStringLiteral("2024-05-01T10:00:00Z"), 160, 120, 0, {}, 1);
            library.resource(id, 2, QStringLiteral("originals/v.mov"), QString::number(size));
        }
    }

    // Relies on startScan raising the flag before it returns; otherwise the wait would pass at
    // once and the test would look at old results. A scan that is refused leaves the flag down,
    // and the wait ends immediately.
    void scanAndWait(PhotoLibraryService &service)
    {
        service.startScan();
        QTRY_VERIFY_WITH_TIMEOUT(!service.isScanning(), 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Outside a simulated Mac the state files and the events log live in a folder of the test's.
        if (!QFile::exists(Simulation::inTree(QStringLiteral("/private/var/macsim/marker")))) {
            // Has to happen before the first state key is written. Qt Test runs initTestCase ahead
            // of the first init, so the keys set there already land in this folder.
            qputenv("MACSIM_ROOT", QFile::encodeName(m_root.path()));
            QDir().mkpath(m_root.path() + QStringLiteral("/private/var/macsim"));
        }
    }

    // Runs before each test and again before each data row, so deletions, overwritten originals
    // and changed rights do not reach the next one.
    void init()
    {
        writeLibrary();
        // These keys are set by single tests. One left behind would slow down the next scan or
        // decide its deletion. The authorization is not in the list because it is overwritten
        // right after.
        for (const QString &key :
             {QStringLiteral("delete"), QStringLiteral("image-delay"), QStringLiteral("delete-delay"),
              QStringLiteral("limited-selection"), QStringLiteral("access-answer")})
            clearState(key);
        setState(QStringLiteral("authorization"), QStringLiteral("authorized"));
    }

    void scanPublishesTheFourLists()
    {
        PhotoLibraryService service(nullptr);
        QSignalSpy progress(&service, &PhotoLibraryService::progressChanged);
        scanAndWait(service);
        QVERIFY(service.hasScanned());
        // Screenshots count as photos: three copies, two of the burst, c1 and c2 and three
        // screenshots make 10.
        QCOMPARE(service.photoCount(), 10);
        QCOMPARE(service.videoCount(), 3);
        // Equal sizes: the older photo first. c1–c2 are 600 s apart: no group.
        QCOMPARE(idsOf(service.duplicateGroups()), QStringList{QStringLiteral("a,a2,a3")});
        QCOMPARE(idsOf(service.similarGroups()), QStringList{QStringLiteral("b1,b2")});
        // Newest first, the undated one last; videos largest first, equal sizes in the library's order.
        QCOMPARE(idsOf(service.screenshots()),
                 (QStringList{QStringLiteral("s3"), QStringLiteral("s1"), QStringLiteral("s2")}));
        QCOMPARE(idsOf(service.largeVideos()),
                 (QStringList{QStringLiteral("v2"), QStringLiteral("v1"), QStringLiteral("v3")}));
        QCOMPARE(service.progress(), 1.0);
        QVERIFY(progress.count() >= 1);
        // The recorded size counts here: v2 gives 900 although its file holds 100 bytes. By
        // identifiers, v1 and v2 add up to 500 + 900 = 1400.
        QCOMPARE(service.totalSize({service.largeVideos().at(0).asset}), 900);
        QCOMPARE(service.totalSizeOf({QStringLiteral("v1"), QStringLiteral("v2")}), 1400.0);
    }

    void noAccessChangesNothing_data()
    {
        QTest::addColumn<QString>("status");
        for (const char *status : {"not-determined", "restricted", "denied"})
            QTest::newRow(status) << QString::fromLatin1(status);
    }

    void noAccessChangesNothing()
    {
        QFETCH(QString, status);
        setState(QStringLiteral("authorization"), status);
        PhotoLibraryService service(nullptr);
        QSignalSpy scanning(&service, &PhotoLibraryService::isScanningChanged);
        QSignalSpy errors(&service, &PhotoLibraryService::lastErrorChanged);
        service.startScan();
        // Nothing is expected to happen, so there is no condition to wait for. The short pause
        // lets the event loop deliver a scan or an error that was started by mistake.
        QTest::qWait(50);
        QCOMPARE(scanning.count(), 0);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!service.hasScanned());
        // Without access the refresh must not count either, so the number stays 0 although the
        // library holds ten photos.
        service.refreshCountsIfAllowed();
        QCOMPARE(service.photoCount(), 0);
    }

    void accessLostBeforeTheScanKeepsTheOldResults()
    {
        PhotoLibraryService service(nullptr);
        scanAndWait(service);
        // The service still believes in access; the library no longer grants it.
        setState(QStringLiteral("authorization"), QStringLiteral("denied"));
        scanAndWait(service);
        // The scan asks the library for its rights again and stores the answer, so the status
        // follows even though nobody asked for access.
        QCOMPARE(service.status(), int(PhotoLibrary::Denied));
        QCOMPARE(idsOf(service.duplicateGroups()), QStringList{QStringLiteral("a,a2,a3")});
        QCOMPARE(service.screenshots().size(), 3);
        QCOMPARE(service.largeVideos().size(), 3);
    }

    void accessLostDuringTheScanPublishesNoGroups()
    {
        PhotoLibraryService service(nullptr);
        scanAndWait(service);
        const QList<PhotoGroup> before = service.duplicateGroups();
        // Slow pictures stretch the second scan, so that access is taken away in its middle and
        // not after its end.
        setState(QStringLiteral("image-delay"), QStringLiteral("300"));
        service.startScan();
        QTRY_VERIFY(service.isScanning());
        setState(QStringLiteral("authorization"), QStringLiteral("denied"));
        QTRY_VERIFY_WITH_TIMEOUT(!service.isScanning(), 30000);
        QCOMPARE(service.duplicateGroups(), before); // the same groups, ids and all
        QCOMPARE(idsOf(service.duplicateGroups()), idsOf(before));
    }

    void secondScanWhileScanningReturns()
    {
        // The delay keeps the first scan busy while the second is asked for. Without it the first
        // might be over and the second would rightly run.
        setState(QStringLiteral("image-delay"), QStringLiteral("200"));
        PhotoLibraryService service(nullptr);
        QSignalSpy scanning(&service, &PhotoLibraryService::isScanningChanged);
        QSignalSpy published(&service, &PhotoLibraryService::duplicateGroupsChanged);
        service.startScan();
        QVERIFY(service.isScanning());
        // Refused at once: the running scan keeps its flag and publishes once.
        QVERIFY(service.scan().isReady());
        QVERIFY(service.isScanning());
        QTRY_VERIFY_WITH_TIMEOUT(!service.isScanning(), 30000);
        // Two changes are one up and one down. A second scan that touched the flag would add to
        // them, and one that ran to its end would publish a second time.
        QCOMPARE(scanning.count(), 2);
        QCOMPARE(published.count(), 1);
        QCOMPARE(idsOf(service.duplicateGroups()), QStringList{QStringLiteral("a,a2,a3")});
    }

    void failingGroupingEndsTheScan()
    {
        // A subclass can reach the grouping function the service holds, so the test can replace
        // that one step and leave the rest of the scan as it is.
        struct FailingService : PhotoLibraryService {
            FailingService()
                : PhotoLibraryService(nullptr)
            {
                m_grouping = [](const QList<Fingerprint> &) -> Groups { throw std::runtime_error("out of memory"); };
            }
            void mend() { m_grouping = &PhotoLibraryService::group; }
        } service;
        service.startScan();
        QTRY_VERIFY_WITH_TIMEOUT(!service.isScanning(), 30000);
        // A scan that ends in an exception does not count as done: the flag falls, but nothing is
        // published and hasScanned stays false.
        QVERIFY(!service.hasScanned());
        QVERIFY(service.duplicateGroups().isEmpty());
        // The flag is free again: the next scan runs.
        service.mend();
        scanAndWait(service);
        QCOMPARE(idsOf(service.duplicateGroups()), QStringList{QStringLiteral("a,a2,a3")});
    }

    void serviceGoneDuringTheScan()
    {
        setState(QStringLiteral("image-delay"), QStringLiteral("100"));
        // On the heap so that it can be destroyed in mid-scan. The event loop then runs on for a
        // while, because a late picture that reached for the deleted service would do so within
        // this test.
        auto *service = new PhotoLibraryService(nullptr);
        service->startScan();
        QVERIFY(service->isScanning());
        delete service;
        // The pictures on their way arrive at nobody; the scan ends at the next one.
        QTest::qWait(400);
    }

    void hostileOriginalsHoldNoScan_data()
    {
        QTest::addColumn<int>("kind");
        for (Hostile kind : {Hostile::Fifo, Hostile::LinkToZero, Hostile::Unreadable, Hostile::Empty})
            QTest::newRow(nameOf(kind)) << int(kind);
    }

    // A copy's original that is a FIFO, a link to /dev/zero, unreadable or empty, and the videos'
    // original likewise: the scan ends, and the photo it cannot read is in no group.
    void hostileOriginalsHoldNoScan()
    {
        QFETCH(int, kind);
        // Root reads a file whatever its permission bits say. Run as root, the unreadable copy can
        // therefore be read after all, and the group keeps its three members.
        const bool readable = Hostile(kind) == Hostile::Unreadable && ::geteuid() == 0;
        // Only one of three copies is spoiled, so two remain and the group has to survive with
        // them. The video original is shared, so all three videos are hit at once.
        QVERIFY(makeHostile(PhotoLibrary::libraryPath() + QStringLiteral("/originals/a3.jpg"), Hostile(kind)));
        QVERIFY(makeHostile(PhotoLibrary::libraryPath() + QStringLiteral("/originals/v.mov"), Hostile(kind)));
        PhotoLibraryService service(nullptr);
        // Opening a FIFO to read can wait forever for a writer, and /dev/zero has no end. A scan
        // that reads such an original like a normal file would not finish.
        scanAndWait(service);
        QVERIFY(service.hasScanned());
        QCOMPARE(idsOf(service.duplicateGroups()),
                 QStringList{readable ? QStringLiteral("a,a2,a3") : QStringLiteral("a,a2")});
        QCOMPARE(idsOf(service.similarGroups()), QStringList{QStringLiteral("b1,b2")});
    }

    void onlyScreenshotsAndVideos()
    {
        // Takes the place of the library init has written. The empty groups expected below depend
        // on none of its photos being left.
        LibraryWriter library;
        library.file(QStringLiteral("originals/s.jpg"), scene(4));
        library.asset(QStringLiteral("s1"), 1, QStringLiteral("2024-04-01T10:00:00Z"), 320, 240, 4);
        library.resource(QStringLiteral("s1"), 1, QStringLiteral("originals/s.jpg"));
        library.asset(QStringLiteral("v1"), 2, QStringLiteral("2024-04-01T10:00:00Z"), 160, 120);
        library.resource(QStringLiteral("v1"), 2, QStringLiteral("originals/s.jpg"));
        PhotoLibraryService service(nullptr);
        QSignalSpy progress(&service, &PhotoLibraryService::progressChanged);
        scanAndWait(service);
        QVERIFY(service.hasScanned());
        QVERIFY(service.duplicateGroups().isEmpty());
        QVERIFY(service.similarGroups().isEmpty());
        // Progress counts the photos that are compared with each other. Screenshots and videos are
        // not among them, so it does not move from 0 and no signal is sent.
        QCOMPARE(service.progress(), 0.0);
        QCOMPARE(progress.count(), 0);
    }

    void deletionOutcomes_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QVariant>("error");
        // An invalid QVariant means no message. Refusing is the user's choice and not an error, so
        // "deny" fails silently, while "error 9" must show its number in the text.
        QTest::newRow("allow") << "allow" << true << QVariant();
        QTest::newRow("deny") << "deny" << false << QVariant();
        QTest::newRow("ask without a dialog") << "ask" << false << QVariant();
        QTest::newRow("error") << "error 9" << false
                               << QVariant(QStringLiteral("Löschen hat nicht geklappt: Der Vorgang konnte nicht "
                                                          "abgeschlossen werden. (PHPhotosErrorDomain-Fehler 9.)"));
        QTest::newRow("no-error") << "no-error" << false
                                  << QVariant(QStringLiteral(
                                         "Löschen hat nicht geklappt: Der Vorgang wurde nicht ausgeführt."));
    }

    void deletionOutcomes()
    {
        QFETCH(QString, rule);
        QFETCH(bool, success);
        QFETCH(QVariant, error);
        PhotoLibraryService service(nullptr);
        scanAndWait(service);
        setState(QStringLiteral("delete"), rule);
        // A copy of the group as it was before. The service's own list changes with the deletion,
        // and the old identifier and members are needed for the comparison.
        const PhotoGroup copies = service.duplicateGroups().at(0);
        // The first of three: the group keeps its id with the former second first.
        bool done = false, result = false;
        // The list is taken by value so that it lives in the coroutine's frame while the deletion
        // is waited for. The captures are references, so the lambda and both flags must outlive
        // the coroutine.
        auto deleting = [&](QList<Asset> assets) -> QCoro::Task<> {
            result = co_await service.deleteAssets(assets);
            done = true;
        };
        QSignalSpy rowsRemoved(service.duplicateGroupsModel(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy rowsChanged(service.duplicateGroupsModel(), &QAbstractItemModel::dataChanged);
        deleting({copies.assets.at(0)});
        QTRY_VERIFY(done);
        // The shrunk group is the same row with new members.
        QCOMPARE(rowsRemoved.count(), 0);
        // A deletion that went through changes the group's row exactly once. One that was refused
        // must leave the model silent.
        QCOMPARE(rowsChanged.count(), success ? 1 : 0);
        QCOMPARE(result, success);
        QCOMPARE(service.lastErrorValue(), error);
        if (success) {
            QCOMPARE(service.duplicateGroups().at(0).id, copies.id);
            QCOMPARE(service.duplicateGroups().at(0).assetIds(),
                     (QStringList{QStringLiteral("a2"), QStringLiteral("a3")}));
            QCOMPARE(service.photoCount(), 9);
        } else {
            QCOMPARE(service.duplicateGroups().at(0).id, copies.id);
            QCOMPARE(service.duplicateGroups().at(0).assetIds(), copies.assetIds());
            QCOMPARE(service.photoCount(), 10);
        }
        // One of a two-asset group: the group goes, and so does the photo from every list.
        if (success) {
            // Reset first, or the wait below would pass on the result of the earlier deletion.
            // Taking b2 away leaves only b1, and a single photo is no group.
            done = false;
            deleting({service.similarGroups().at(0).assets.at(1)});
            QTRY_VERIFY(done);
            QVERIFY(service.similarGroups().isEmpty());
        }
    }

    // The photos a group keeps, deleted elsewhere after the scan or their originals now holding
    // another picture: nothing of that group is deleted and the page is told why, in the singular
    // or the plural; other groups, and groups that still keep a photo as scanned, go on.
    void deletionKeepsOneOfEachGroup_data()
    {
        // Each row names what happens behind the service's back, what the user chose and what may
        // really go. A group is held back when, of the photos not chosen, none is still there as
        // scanned.
        QTest::addColumn<QStringList>("goneElsewhere");
        QTest::addColumn<QStringList>("changedElsewhere"); // original now another picture
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("deleted"); // by this deletion
        QTest::addColumn<QString>("told");
        const QString gone = QStringLiteral("Aus 1 Gruppe wurde nichts gelöscht: Das Foto, das bleiben soll, ist "
                                            "nicht mehr in der Mediathek. Bitte durchsuche die Mediathek erneut.");
        const QString changed =
            QStringLiteral("Aus 1 Gruppe wurde nichts gelöscht: Das Foto, das bleiben soll, zeigt "
                           "seit der Suche ein anderes Bild. Bitte durchsuche die Mediathek erneut.");
        QTest::newRow("nothing changed") << QStringList{} << QStringList{} << QStringList{"a2", "a3"}
                                         << QStringList{"a2", "a3"} << QString();
        QTest::newRow("the kept photo gone")
            << QStringList{"a"} << QStringList{} << QStringList{"a2", "a3"} << QStringList{} << gone;
        // The first group is blocked because a is gone and both others are chosen. The burst is
        // judged on its own: b1 stays, so b2 may go.
        QTest::newRow("the kept photo gone, another group chosen too")
            << QStringList{"a"} << QStringList{} << QStringList{"a2", "a3", "b2"} << QStringList{"b2"} << gone;
        // a is gone, but a2 was not chosen and is still there, so a3 can be deleted and no message
        // is due.
        QTest::newRow("another kept photo still there")
            << QStringList{"a"} << QStringList{} << QStringList{"a3"} << QStringList{"a3"} << QString();
        QTest::newRow("both of a pair gone but the chosen one")
            << QStringList{"b1"} << QStringList{} << QStringList{"b2"} << QStringList{} << gone;
        QTest::newRow("the kept photo now another picture")
            << QStringList{} << QStringList{"a"} << QStringList{"a2", "a3"} << QStringList{} << changed;
        QTest::newRow("one kept photo another picture, the other as scanned")
            << QStringList{} << QStringList{"a"} << QStringList{"a3"} << QStringList{"a3"} << QString();
        // b1 no longer shows what was scanned, so b2 stays. Of the copies, a and a2 are kept
        // unchanged and a3 goes.
        QTest::newRow("the kept photo of a burst another picture")
            << QStringList{} << QStringList{"b1"} << QStringList{"b2", "a3"} << QStringList{"a3"} << changed;
        QTest::newRow("two groups, their kept photos gone")
            << QStringList{"a", "b1"} << QStringList{} << QStringList{"a2", "a3", "b2"} << QStringList{}
            << QStringLiteral("Aus 2 Gruppen wurde nichts gelöscht: Die Fotos, die bleiben sollen, sind nicht mehr in "
                              "der Mediathek. Bitte durchsuche die Mediathek erneut.");
        // The two reasons are counted apart, one sentence each, and the request to search again
        // comes just once at the end.
        QTest::newRow("one gone, one another picture")
            << QStringList{"b1"} << QStringList{"a"} << QStringList{"a2", "a3", "b2"} << QStringList{}
            << QStringLiteral("Aus 1 Gruppe wurde nichts gelöscht: Das Foto, das bleiben soll, ist nicht mehr in der "
                              "Mediathek. Aus 1 Gruppe wurde nichts gelöscht: Das Foto, das bleiben soll, zeigt seit "
                              "der Suche ein anderes Bild. Bitte durchsuche die Mediathek erneut.");
    }

    void deletionKeepsOneOfEachGroup()
    {
        QFETCH(QStringList, goneElsewhere);
        QFETCH(QStringList, changedElsewhere);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, deleted);
        QFETCH(QString, told);
        setState(QStringLiteral("delete"), QStringLiteral("allow"));
        PhotoLibraryService service(nullptr);
        scanAndWait(service);
        QCOMPARE(idsOf(service.duplicateGroups()), QStringList{QStringLiteral("a,a2,a3")});
        // value(0) gives an empty string for an empty list, so a missing group fails the
        // comparison instead of the list access.
        QCOMPARE(idsOf(service.similarGroups()).value(0), QStringLiteral("b1,b2"));

        const QString database = PhotoLibrary::libraryPath() + QStringLiteral("/database/Photos.sqlite");
        // Reads the result from the database itself and not from the service, so the test sees
        // what was really deleted. A fresh connection at each call sees the latest state.
        const auto trashed = [&] {
            sqlite3 *db = nullptr;
            QStringList ids;
            sqlite3_open(QFile::encodeName(database).constData(), &db);
            sqlite3_exec(
                db, "SELECT identifier FROM assets WHERE trashed IS NOT NULL ORDER BY identifier",
                [](void *into, int, char **values, char **) {
                    // SQLite calls this once for each row, with the identifier as its only column.
                    // Returning 0 asks for the next row; any other value would end the query.
                    static_cast<QStringList *>(into)->append(QString::fromUtf8(values[0]));
                    return 0;
                },
                &ids, nullptr);
            sqlite3_close(db);
            return ids;
        };
        // Deleted in Photos itself.
        for (const QString &id : goneElsewhere) {
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(database).constData(), &db);
            // Deleting in Photos is played by giving the row a trashed date. The row itself stays
            // in the table, so the query above finds it too.
            const QByteArray sql =
                "UPDATE assets SET trashed = '2024-06-01T10:00:00Z' WHERE identifier = '" + id.toUtf8() + "'";
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }

        // Rewritten in place by another program: the same asset, its original another picture.
        for (const QString &id : changedElsewhere) {
            // The path is built from the identifier, which works only for photos with an original
            // of their own name, such as a and b1. c1 or s1 have none.
            QFile original(PhotoLibrary::libraryPath() + QStringLiteral("/originals/") + id + QStringLiteral(".jpg"));
            QVERIFY(original.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Seed 7 is used nowhere in the library, so the new picture resembles none of the
            // others.
            QVERIFY(original.write(scene(7, 3)) > 0);
        }

        // Collects the assets as the scan left them, not as the library has them now. The deletion
        // must find out by itself what has changed since.
        QList<Asset> assets;
        for (const PhotoGroup &group : service.duplicateGroups() + service.similarGroups()) {
            for (const Asset &asset : group.assets) {
                if (chosen.contains(asset.localIdentifier))
                    assets.append(asset);
            }
        }
        bool done = false;
        auto deleting = [&]() -> QCoro::Task<> {
            co_await service.deleteAssets(assets);
            done = true;
        };
        deleting();
        QTRY_VERIFY(done);
        // What was deleted elsewhere is marked in the database too, so both lists belong to the
        // expectation. Sorting matches the query's order: a gone and b2 deleted gives "a", "b2".
        QStringList expected = goneElsewhere + deleted;
        expected.sort();
        QCOMPARE(trashed(), expected);
        QCOMPARE(service.lastErrorValue(), told.isEmpty() ? QVariant() : QVariant(told));
    }

    void emptyDeletionAsksNobody()
    {
        PhotoLibraryService service(nullptr);
        const QString before = events();
        // result starts as true so that the false checked below must have come from the service.
        bool done = false, result = true;
        // The closure outlives the coroutine it starts.
        auto deleting = [&]() -> QCoro::Task<> {
            result = co_await service.deleteAssets(QList<Asset>());
            done = true;
        };
        deleting();
        // Checked without waiting: an empty list has to be answered before the coroutine is ever
        // suspended, and the unchanged log shows that the library was not asked.
        QVERIFY(done);
        QVERIFY(!result);
        QCOMPARE(events(), before);
    }

    void deletedDuringTheScanStaysDeleted()
    {
        setState(QStringLiteral("delete"), QStringLiteral("allow"));
        PhotoLibraryService service(nullptr);
        // The first scan supplies the group that is deleted while the second scan is running.
        scanAndWait(service);
        // A second scan held by slow pictures; the copies a, a2, a3 are deleted meanwhile (all of
        // the group: no kept photo is read again, which the slow pictures would hold too).
        setState(QStringLiteral("image-delay"), QStringLiteral("300"));
        service.startScan();
        QTRY_VERIFY(service.isScanning());
        bool done = false;
        const QList<Asset> copies = service.duplicateGroups().at(0).assets;
        QCOMPARE(copies.size(), 3);
        auto deleting = [&]() -> QCoro::Task<> {
            co_await service.deleteAssets(copies);
            done = true;
        };
        deleting();
        QTRY_VERIFY(done);
        // Makes sure the deletion really fell into the running scan. Had the scan ended earlier,
        // the checks below would prove nothing about it.
        QVERIFY(service.isScanning());
        QTRY_VERIFY_WITH_TIMEOUT(!service.isScanning(), 30000);
        // The second scan began while the copies were still there. It must leave them out when it
        // publishes, or deleted photos would come back to the list.
        QCOMPARE(idsOf(service.duplicateGroups()), QStringList{});
        QCOMPARE(idsOf(service.similarGroups()).value(0), QStringLiteral("b1,b2"));
    }

    // A second press while the library still asks: what is pending or already deleted is left
    // out, and with nothing left the library is not asked at all.
    void pendingOrDeletedAssetsAreNotAskedAgain()
    {
        setState(QStringLiteral("delete"), QStringLiteral("allow"));
        PhotoLibraryService service(nullptr);
        scanAndWait(service);
        setState(QStringLiteral("delete-delay"), QStringLiteral("300"));
        // Leaves a out, so the group keeps one photo. b1 is taken from the burst for the same
        // reason: b2 stays.
        const QList<Asset> copies = service.duplicateGroups().at(0).assets.mid(1);
        const Asset burst = service.similarGroups().at(0).assets.at(0);
        QList<bool> results;
        auto deleting = [&](QList<Asset> assets) -> QCoro::Task<> {
            results.append(co_await service.deleteAssets(assets));
        };
        // The log may hold deletions of earlier tests, so only the difference from this number
        // counts.
        const qsizetype asked = events().count(QStringLiteral("\tphotos\tdelete\t"));
        // The first call is suspended by the delay with a2 and a3 pending. The second finds
        // nothing else to delete and returns false at once, so its result is the first in the
        // list.
        deleting(copies);
        deleting(copies);
        QCOMPARE(results, QList<bool>{false}); // at once, nobody asked
        // a2 and a3 are still pending, so only b1 is left to ask for. The call succeeds with that
        // one.
        deleting(copies + QList<Asset>{burst});
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 10000);
        QCOMPARE(results, (QList<bool>{false, true, true}));
        const QString log = events();
        // Four calls by the end, but only two questions: the first for a2 and a3, the third for b1
        // alone, as its entry in the log shows.
        QCOMPARE(log.count(QStringLiteral("\tphotos\tdelete\t")), asked + 2);
        QVERIFY(log.contains(QStringLiteral("\tdelete\tdeleted\t%1\n").arg(burst.localIdentifier)));
        // a2 is deleted by now, not pending. The answer is again false and comes at once, which is
        // why the result is read without waiting.
        deleting({copies.at(0)});
        QCOMPARE(results.last(), false);
        QCOMPARE(events().count(QStringLiteral("\tphotos\tdelete\t")), asked + 2);
    }

    void libraryChangingDuringTheScan()
    {
        PhotoLibraryService service(nullptr);
        // Set before the scan starts, so that the pictures are still outstanding when the files
        // go.
        setState(QStringLiteral("image-delay"), QStringLiteral("300"));
        service.startScan();
        QTRY_VERIFY(service.isScanning());
        // Originals go and the database is overwritten while the pictures are on their way.
        QDir(PhotoLibrary::libraryPath() + QStringLiteral("/originals")).removeRecursively();
        // 4096 bytes of 'x' are no SQLite database, so whatever is read from it from now on fails.
        // The scan has to end all the same.
        QVERIFY(TestFiles::writeFile(PhotoLibrary::libraryPath() + QStringLiteral("/database/Photos.sqlite"),
                                     QByteArray(4096, 'x')));
        QTRY_VERIFY_WITH_TIMEOUT(!service.isScanning(), 30000);
        // Access is still granted: the prints taken are grouped, only without their sizes.
        QVERIFY(service.hasScanned());
        service.refreshCountsIfAllowed();
        // The refresh replaces the old number: a library that cannot be read counts as empty.
        QCOMPARE(service.photoCount(), 0);
    }

    void unchangedRefreshNotifiesNobody()
    {
        PhotoLibraryService service(nullptr);
        // The first refresh brings the counts up to date before the spies listen. Only the second
        // one, which finds the same numbers, is observed.
        service.refreshCountsIfAllowed();
        QSignalSpy status(&service, &PhotoLibraryService::statusChanged);
        QSignalSpy photos(&service, &PhotoLibraryService::photoCountChanged);
        QSignalSpy videos(&service, &PhotoLibraryService::videoCountChanged);
        service.refreshCountsIfAllowed();
        QCOMPARE(status.count() + photos.count() + videos.count(), 0);
    }

    void requestAccessStoresTheAnswer()
    {
        // init has granted access. Removing the key brings back the state in which nobody has been
        // asked yet.
        clearState(QStringLiteral("authorization"));
        setState(QStringLiteral("access-answer"), QStringLiteral("limited"));
        // The selection names two of the ten photos, and under limited access only these are
        // counted.
        setState(QStringLiteral("limited-selection"), QStringLiteral("a b1"));
        PhotoLibraryService service(nullptr);
        QCOMPARE(service.status(), int(PhotoLibrary::NotDetermined));
        service.startRequestingAccess();
        QTRY_COMPARE(service.status(), int(PhotoLibrary::Limited));
        // Read without waiting: the counts must be up to date by the time the new status can be
        // seen.
        QCOMPARE(service.photoCount(), 2);
        QVERIFY(events().contains(QStringLiteral("\tphotos\taccess\tlimited\n")));
    }
};

// A class with Q_OBJECT that is declared in a .cpp file needs its moc file included at the end, or
// the test will not link.
QTEST_MAIN(PhotoServiceTest)
#include "PhotoServiceTest.moc"
