// The sample Mac's photo library, scanned by the service inside a simulated Mac: access asked for
// once, then the groups, screenshots and videos its README lists.
#include "PhotoLibraryService.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QTest>

#include <optional>

using PhotoLibrary::Asset;

namespace {

// The original's file name stands for the asset.
QString nameOf(const Asset &asset)
{
    // An asset without resource records falls back to its identifier, so first() is not called on
    // an empty list and the asset still shows up in a failed comparison.
    const QList<PhotoLibrary::Resource> records = PhotoLibrary::resources(asset);
    return records.isEmpty() ? asset.localIdentifier : records.first().originalFilename;
}

// Gives one string per group, its members joined in group order, so a single comparison checks the
// order of the groups as well as the order inside each.
QStringList namesOf(const QList<PhotoGroup> &groups)
{
    QStringList all;
    for (const PhotoGroup &group : groups) {
        QStringList members;
        for (const Asset &asset : group.assets)
            members.append(nameOf(asset));
        all.append(members.join(QStringLiteral(" | ")));
    }
    return all;
}

QStringList namesOf(const QList<SizedAsset> &items)
{
    QStringList all;
    for (const SizedAsset &item : items)
        all.append(nameOf(item.asset));
    return all;
}

} // namespace

// One slot holds the whole story because its steps build on each other: the scan needs the access
// granted first, and the picture request at the end needs the videos the scan found.
class PhotoSampleSimTest : public QObject
{
    Q_OBJECT

private slots:
    void sampleLibrary()
    {
        PhotoLibraryService service(nullptr);
        // Needs a simulated Mac where the question of access is still open. With an answer already
        // stored the test stops here.
        QCOMPARE(service.status(), int(PhotoLibrary::NotDetermined));
        service.startRequestingAccess();
        QTRY_COMPARE(service.status(), int(PhotoLibrary::Authorized));
        QVERIFY(TestFiles::readFile(Simulation::eventsPath()).contains("\tphotos\taccess\tauthorized\n"));
        // The counts are there as soon as access is granted, before any scan.
        QCOMPARE(service.photoCount(), 31);
        QCOMPARE(service.videoCount(), 6);

        service.startScan();
        // startScan returns while the scan is still running. The wait keeps the event loop
        // turning, with far more time than the macro's usual five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!service.isScanning(), 60000);
        QVERIFY(service.hasScanned());
        QCOMPARE(
            namesOf(service.duplicateGroups()),
            (QStringList{
                QStringLiteral("IMG_0007 bearbeitet.JPG | IMG_0007.JPG"),
                QStringLiteral("IMG_0006.JPG | IMG_0006 Kopie.JPG | IMG_0006 Kopie 2.JPG | IMG_0006 ohne Größe.JPG"),
            }));
        QCOMPARE(
            namesOf(service.similarGroups()),
            (QStringList{
                // The second file names only the general HEIF brand "mif1".
                QStringLiteral("IMG_0030.HEIC | IMG_0032.HEIC"),
                QStringLiteral("IMG_0012_1.JPG | IMG_0012_2.JPG"),
                QStringLiteral("IMG_0011_1.JPG | IMG_0011_2.JPG"),
                QStringLiteral("IMG_0010_1.JPG | IMG_0010_2.JPG | IMG_0010_3.JPG | IMG_0010_4.JPG | IMG_0010_5.JPG"),
            }));
        // Two different assets may carry the same file name, so one name appears twice here.
        QCOMPARE(namesOf(service.screenshots()),
                 (QStringList{QStringLiteral("Bildschirmfoto 3.png"), QStringLiteral("Bildschirmfoto 3.png"),
                              QStringLiteral("Bildschirmfoto 1.png"), QStringLiteral("Bildschirmfoto 2.png")}));
        // Largest first; the two copies of equal size in the library's order; the damaged one last.
        QCOMPARE(namesOf(service.largeVideos()),
                 (QStringList{QStringLiteral("IMG_0040.MOV"), QStringLiteral("IMG_0040 Kopie.MOV"),
                              QStringLiteral("IMG_0042.MOV"), QStringLiteral("IMG_0041.MOV"),
                              QStringLiteral("IMG_0044.MOV"), QStringLiteral("IMG_0043.MOV")}));
        // Filmed upright, stored landscape: its picture stands upright.
        const PhotoLibrary::Asset upright = service.largeVideos().at(4).asset;
        // Stays empty until a final picture arrives. Degraded previews are skipped, since their
        // size could differ from the one checked below.
        std::optional<QImage> frame;
        PhotoLibrary::requestImage(upright, QSize(300, 300), PhotoLibrary::ContentMode::AspectFill,
                                   PhotoLibrary::ImageRequestOptions{PhotoLibrary::DeliveryMode::HighQuality, false},
                                   &service, [&](const QImage &image, bool degraded) {
                                       if (!degraded)
                                           frame = image;
                                   });
        QTRY_VERIFY_WITH_TIMEOUT(frame.has_value(), 30000);
        // AspectFill covers the 300 × 300 square: the shorter side becomes 300 and the longer one
        // runs over to 534. Had the rotation been ignored, the width would be the longer side.
        QCOMPARE(frame->size(), QSize(300, 534));
        QCOMPARE(service.progress(), 1.0);
    }
};

QTEST_MAIN(PhotoSampleSimTest)
#include "PhotoSampleSimTest.moc"
