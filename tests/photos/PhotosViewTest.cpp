// The photo pages against the service over a stand-in library written in the test's home: the
// home page's three states and its cards, the group, screenshot and video pages with their marks,
// deletion outcomes and the alert over a page in front.
#include "Format.h"
#include "ItemFinder.h"
#include "LibraryWriter.h"
#include "PhotoDeleteQuestion.h"
#include "PhotoLibraryService.h"
#include "QmlImports.h"
#include "Simulation.h"
#include "UiSetup.h"
#include "WarningCollector.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Draws a repeatable test photo from its seed: the same arguments give the same picture, so equal
// calls stand for copies. The shift moves the six ellipses sideways and leaves the background
// alone, so scene(2) and scene(2, 2) differ by two pixels in the ellipses' position and make a
// similar pair, not an identical one.
QByteArray scene(int seed, int shift = 0)
{
    QImage image(320, 240, QImage::Format_RGB32);
    // The background hue comes from the seed alone: seed 1 gives 47, seed 2 gives 94 and seed 4
    // gives 188, so the three scenes of the library already differ clearly in their main colour.
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 200));
    QPainter painter(&image);
    for (int k = 0; k < 6; ++k) {
        painter.setBrush(QColor::fromHsv((seed * 31 + k * 60) % 360, 200, 80 + 25 * k));
        painter.setPen(Qt::NoPen);
        // The shift is added after the modulo, so a shifted ellipse never wraps round to the other
        // side. For seed 2 and k = 0 the centre is (26, 14) without a shift and (28, 14) with a
        // shift of 2.
        painter.drawEllipse(QPointF((seed * 13 + k * 53) % 320 + shift, (seed * 7 + k * 41) % 240), 20 + 9 * k,
                            30 + 5 * k);
    }
    // Painting is finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Only the shown twin of an item counts.
QQuickItem *findIn(QQuickItem *item, const QString &name) { return findItem(item, name, true); }

// The home page as the root of a navigation stack, in a window as wide as the page area and tall
// enough for all four cards.
struct Pages {
    Pages()
    {
        // The pages find the service through the shared pointer, so it is set before any QML is
        // created.
        PhotoLibraryService::setShared(&service);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Ui::registerImageProviders(engine);
        window.resize(890, 1100);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Clearnook.Pages\n"
                          "StackView { id: stack; initialItem: PhotosHomeView { id: home }\n"
                          "  property alias home: home }",
                          QUrl());
        // Creation is split in two: the stack gets its parent and size between beginCreate and
        // completeCreate, so the completion handlers and the first layout already see the window
        // and a page of 890 by 1100.
        QObject *object = component.beginCreate(engine.rootContext());
        root = qobject_cast<QQuickItem *>(object);
        // On a failed creation the root stays null and the error keeps the component's text. The
        // tests that check the error stop there instead of working on a missing page. Deleting a
        // null object does nothing.
        if (!root) {
            error = component.errorString();
            delete object;
            return;
        }
        // This sets the visual parent, not an owner: the window does not delete the stack, the
        // destructor does.
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(890, 1100));
        component.completeCreate();
        window.show();
        // Clicks and key presses are sent to this window, so it has to be on screen before a test
        // goes on.
        if (!QTest::qWaitForWindowExposed(&window))
            error = QStringLiteral("the window was not exposed");
    }
    ~Pages()
    {
        // The stack goes first, while the engine, the window and the shared service its bindings
        // refer to are all still there. The shared pointer is reset afterwards, before the service
        // member itself is destroyed.
        delete root;
        PhotoLibraryService::setShared(nullptr);
    }

    QQuickItem *find(const QString &name) const { return findIn(window.contentItem(), name); }
    // An expression on the page in front (`top`) or the home page (`home`).
    QVariant eval(const QString &expression)
    {
        // Evaluates with the stack as scope object, which is why currentItem, home and a bare call
        // such as pop() resolve. "top.selection.size" becomes "(function(top, home) { return
        // top.selection.size })(currentItem, home)", so top is whatever page is in front at the
        // moment of the call.
        QQmlExpression e(engine.contextForObject(root), root,
                         QStringLiteral("(function(top, home) { return %1 })(currentItem, home)").arg(expression));
        const QVariant value = e.evaluate();
        // An error in the expression does not stop the test here; it is logged as a warning, and
        // the comparison in the caller gets whatever value came back.
        if (e.hasError())
            qWarning() << e.error();
        return value;
    }
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none: %1>").arg(name);
    }
    void click(QQuickItem *item)
    {
        // A failed check in this helper leaves the helper but not the calling test, which runs on
        // with the failure recorded.
        QVERIFY(item);
        // A stack in transition takes no clicks.
        QTRY_VERIFY(!root->property("busy").toBool());
        // The click goes to the window at the item's centre, not to the item directly, so anything
        // lying on top would catch it as it would for a user.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }
    // Once it is shown: the found cards fade in after a scan.
    void click(const QString &name)
    {
        QTRY_VERIFY2(find(name), qPrintable(name));
        // The item is looked up again after the wait, as the wait hands back no pointer.
        click(find(name));
    }
    bool scanned()
    {
        service.startScan();
        // Both conditions are needed: a service that is neither scanning nor scanned has not
        // begun, and must not end the wait. The result is false after 30 seconds, so callers wrap
        // this in QVERIFY.
        return QTest::qWaitFor([&] { return !service.isScanning() && service.hasScanned(); }, 30000);
    }

    // Declared first and therefore destroyed last, after the window and the engine whose objects
    // may still refer to it.
    PhotoLibraryService service{nullptr};
    QQmlEngine engine;
    QQuickWindow window;
    // Owned by this struct and deleted in the destructor; null when the component could not be
    // created.
    QQuickItem *root = nullptr;
    QString error;
};

} // namespace

// Each test writes the library and its simulated answers first and builds Pages afterwards, so the
// service starts on the finished state. Settings changed later, such as the answer to a deletion,
// take effect on the running pages. The tests share one root directory, so writeLibrary resets
// what an earlier test may have left behind.
class PhotosViewTest : public WarningFreeTest
{
    Q_OBJECT

private:
    // Holds the simulated system's files for the whole run and is removed together with the test
    // object.
    QTemporaryDir m_root;

    void setState(const QString &key, const QString &value)
    {
        // An empty string from the simulation means the value was stored; any other text shows up
        // in the failed comparison.
        QCOMPARE(Simulation::setState(QStringLiteral("photos"), key, value), QString());
    }
    // Removing a file that does not exist merely returns false, which is ignored, so a state may
    // be cleared whether or not it was set.
    void clearState(const QString &key) { QFile::remove(Simulation::statePath(QStringLiteral("photos"), key)); }
    QString events()
    {
        // The log is read from the start on each call, so a waiting check that calls this sees
        // lines added meanwhile. It also still holds the events of earlier tests.
        QFile file(Simulation::eventsPath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // copies a, a2, a3; the burst b1, b2; screenshots s1, s2 (undated); videos v1 (59.5 s) and v2
    // (undated, 3599.4 s), whose files are no videos.
    void writeLibrary()
    {
        // Answers and delays left by an earlier test would change this one's outcome, so they are
        // removed before the library is written.
        for (const QString &key : {QStringLiteral("delete"), QStringLiteral("delete-delay"),
                                   QStringLiteral("access-answer"), QStringLiteral("image-delay")})
            clearState(key);
        setState(QStringLiteral("authorization"), QStringLiteral("authorized"));
        LibraryWriter library;
        library.file(QStringLiteral("originals/a.jpg"), scene(1));
        library.file(QStringLiteral("originals/b1.jpg"), scene(2));
        library.file(QStringLiteral("originals/b2.jpg"), scene(2, 2));
        library.file(QStringLiteral("originals/s.jpg"), scene(4));
        library.file(QStringLiteral("originals/v.mov"), QByteArray(2000, 'v'));
        // Adds a still picture as an asset record plus a resource pointing at its file. Several
        // assets may name the same file, which is how exact copies are made here.
        auto image = [&](const QString &id, const QString &created, const QString &file, int subtypes = 0) {
            library.asset(id, 1, created, 320, 240, subtypes);
            library.resource(id, 1, QStringLiteral("originals/") + file);
        };
        // The three records share a.jpg and so form one duplicate group. The oldest, a, is the one
        // the duplicates page keeps; a2 and a3 are the copies it marks.
        image(QStringLiteral("a"), QStringLiteral("2024-01-01T10:00:00Z"), QStringLiteral("a.jpg"));
        image(QStringLiteral("a2"), QStringLiteral("2024-01-02T10:00:00Z"), QStringLiteral("a.jpg"));
        image(QStringLiteral("a3"), QStringLiteral("2024-01-03T10:00:00Z"), QStringLiteral("a.jpg"));
        image(QStringLiteral("b1"), QStringLiteral("2024-02-01T10:00:00Z"), QStringLiteral("b1.jpg"));
        // Taken one minute after b1 and drawn two pixels apart from it: close enough in time and
        // look for the similar group the tests expect.
        image(QStringLiteral("b2"), QStringLiteral("2024-02-01T10:01:00Z"), QStringLiteral("b2.jpg"));
        image(QStringLiteral("s1"), QStringLiteral("2024-04-01T10:00:00Z"), QStringLiteral("s.jpg"), 4);
        // Both screenshots use the same file, yet the duplicates card is expected to read 1, so
        // they must not turn up there as a second group. The empty date makes s2 the undated one.
        image(QStringLiteral("s2"), {}, QStringLiteral("s.jpg"), 4);
        library.asset(QStringLiteral("v1"), 2, QStringLiteral("2024-05-01T10:00:00Z"), 160, 120, 0, {}, 59.5);
        // The size is given with the record and does not follow the file, which holds 2000 bytes.
        // With 3000000 here and 2000000 for v2 the videos card reads "5 MB" and v1 is listed
        // first.
        library.resource(QStringLiteral("v1"), 2, QStringLiteral("originals/v.mov"), QStringLiteral("3000000"));
        library.asset(QStringLiteral("v2"), 2, {}, 160, 120, 0, {}, 3599.4);
        library.resource(QStringLiteral("v2"), 2, QStringLiteral("originals/v.mov"), QStringLiteral("2000000"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The simulation finds its files through this variable, so it is set before the first test
        // writes a library. encodeName turns the path into the bytes the file system expects.
        qputenv("MACSIM_ROOT", QFile::encodeName(m_root.path()));
        QDir().mkpath(m_root.path() + QStringLiteral("/private/var/macsim"));
    }

    // Five authorization values map to three states: restricted and denied share one, authorized
    // and limited share another and differ in the subtitle. An empty subtitle means that the text
    // is not checked.
    void statesByStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("subtitle");
        const QString own = QStringLiteral("Clearnook vergleicht die Bilder direkt auf deinem Gerät.");
        QTest::newRow("not determined") << "not-determined"
                                        << "photosPrompt" << QString();
        QTest::newRow("restricted") << "restricted"
                                    << "photosDenied" << QString();
        QTest::newRow("denied") << "denied"
                                << "photosDenied" << QString();
        QTest::newRow("authorized") << "authorized"
                                    << "photosContent" << own;
        QTest::newRow("limited") << "limited"
                                 << "photosContent"
                                 << "Du hast nur ausgewählte Fotos freigegeben. Clearnook sieht deshalb nur diese.";
    }

    void statesByStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QFETCH(QString, subtitle);
        writeLibrary();
        // Overrides the "authorized" that writeLibrary has just stored, and does so before Pages
        // creates its service.
        setState(QStringLiteral("authorization"), status);
        Pages p;
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // Checks the absent states as well as the present one: for "denied" the prompt and the
        // content must both be missing.
        for (const QString &name :
             {QStringLiteral("photosPrompt"), QStringLiteral("photosDenied"), QStringLiteral("photosContent")})
            QCOMPARE(p.find(name) != nullptr, name == shown);
        if (!subtitle.isEmpty())
            QCOMPARE(p.text(QStringLiteral("photosSubtitle")), subtitle);
        if (shown == QStringLiteral("photosDenied"))
            QCOMPARE(p.eval(QStringLiteral("home.denied.titleText.text")).toString(),
                     QStringLiteral("Kein Zugriff auf Fotos"));
    }

    // "Weiter" asks, the answer is stored and the counts come; before the first scan no cards,
    // afterwards four with their figures; one video reads "1 Videos".
    void promptScanAndCards()
    {
        writeLibrary();
        // writeLibrary stores an authorization; without it the user has not been asked yet and the
        // page starts with the prompt.
        clearState(QStringLiteral("authorization"));
        Pages p;
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.eval(QStringLiteral("home.prompt.button.text")).toString(), QStringLiteral("Weiter"));
        p.click(qvariant_cast<QQuickItem *>(p.eval(QStringLiteral("home.prompt.button"))));
        QTRY_VERIFY(p.find(QStringLiteral("photosContent")));
        // Seven photos: three copies, two of the burst and two screenshots. The two videos are
        // counted apart in the line beside it.
        QCOMPARE(p.text(QStringLiteral("photoCount")), QStringLiteral("7"));
        QCOMPARE(p.text(QStringLiteral("photoCountLine")), QStringLiteral("Fotos · 2 Videos"));
        QVERIFY(!p.find(QStringLiteral("photosCards")));
        QCOMPARE(p.text(QStringLiteral("photosScanButton")), QStringLiteral("Mediathek durchsuchen"));

        // Slows the delivery of pictures, so the scan lasts long enough for its label, the
        // disabled button and the progress bar to be seen.
        setState(QStringLiteral("image-delay"), QStringLiteral("300"));
        p.click(QStringLiteral("photosScanButton"));
        QTRY_VERIFY(p.service.isScanning());
        QCOMPARE(p.text(QStringLiteral("photosScanButton")), QStringLiteral("Fotos werden verglichen …"));
        QVERIFY(!p.find(QStringLiteral("photosScanButton"))->isEnabled());
        QTRY_VERIFY(p.find(QStringLiteral("photosProgress")));
        // As the scan ends, the progress bar is still there to fade out, and the cards begin at
        // a scale of 0.98.
        QQuickItem *progress = p.find(QStringLiteral("photosProgress"));
        // Searched without the restriction to shown items, as the cards exist but stay hidden
        // until the scan is done; find would return null here.
        QQuickItem *cards = findItem(p.window.contentItem(), QStringLiteral("photosCards"));
        QVERIFY(cards);
        // Both stay empty until their signal comes, so a signal that never fires fails the
        // comparison below instead of passing by a default value.
        std::optional<bool> progressShownAtEnd;
        std::optional<qreal> cardsScaleAtEnd;
        // The values are recorded inside the signals themselves. Looking after the wait would be
        // too late, since the fade and the scaling may have moved on by then.
        const QMetaObject::Connection atEnd[] = {connect(&p.service, &PhotoLibraryService::isScanningChanged, progress,
                                                         [&] { progressShownAtEnd = progress->isVisible(); }),
                                                 connect(&p.service, &PhotoLibraryService::hasScannedChanged, cards,
                                                         [&] { cardsScaleAtEnd = cards->scale(); })};
        QTRY_VERIFY_WITH_TIMEOUT(p.service.hasScanned(), 30000);
        QCOMPARE(progressShownAtEnd, true);
        QCOMPARE(cardsScaleAtEnd, 0.98);
        // The lambdas refer to local variables that are destroyed before the pages are, so they
        // must not be called any more once this test ends.
        for (const QMetaObject::Connection &connection : atEnd)
            disconnect(connection);
        QCOMPARE(p.text(QStringLiteral("photosScanButton")), QStringLiteral("Erneut durchsuchen"));
        QTRY_VERIFY(!p.find(QStringLiteral("photosProgress")));
        QTRY_VERIFY(p.find(QStringLiteral("photosCards")));
        // The scale recorded above was the start of an animation; here it has to arrive at full
        // size.
        QTRY_COMPARE(cards->scale(), 1.0);
        // One duplicate group from the three copies and one similar group from the burst; the
        // videos add 3000000 and 2000000 bytes to 5 MB.
        const QStringList values{
            p.find(QStringLiteral("duplicatesCard"))->property("value").toString(),
            p.find(QStringLiteral("similarCard"))->property("value").toString(),
            p.find(QStringLiteral("screenshotsCard"))->property("detail").toString(),
            p.find(QStringLiteral("videosCard"))->property("detail").toString(),
            p.find(QStringLiteral("videosCard"))->property("value").toString(),
        };
        QCOMPARE(values, (QStringList{"1", "1", "2 Bildschirmfotos", "2 Videos, größte zuerst", "5 MB"}));
        // A narrow page puts the videos below the count.
        p.root->setWidth(200);
        QTRY_VERIFY(p.find(QStringLiteral("videoCountLine")));
        QCOMPARE(p.text(QStringLiteral("videoCountLine")), QStringLiteral("2 Videos"));
        QVERIFY(!p.find(QStringLiteral("photoCountLine")));
    }

    // Copies preselected but the keeper; the toolbar clears and restores; a refused deletion
    // keeps the marks, an allowed one empties them and the page.
    void duplicatesPage()
    {
        writeLibrary();
        Pages p;
        QVERIFY(p.scanned());
        p.click(QStringLiteral("duplicatesLink"));
        QTRY_VERIFY(p.find(QStringLiteral("duplicatesView")));
        // Tiles are named by group and position, so photoTile_0_2 is the third photo of the first
        // group, the last one the page has to show.
        QTRY_VERIFY(p.find(QStringLiteral("photoTile_0_2")));
        QCOMPARE(p.find(QStringLiteral("photoTile_0_0"))->property("badge").toString(), QStringLiteral("Behalten"));
        QVERIFY(!p.find(QStringLiteral("photoTile_0_0"))->property("isSelected").toBool());
        QVERIFY(p.find(QStringLiteral("photoTile_0_1"))->property("isSelected").toBool());
        QCOMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("2 löschen"));
        // Two marked copies of the same file count twice its size; the kept photo adds nothing.
        QCOMPARE(
            p.text(QStringLiteral("deleteBarBytes")),
            QStringLiteral("· ")
                + Format::byteText(2 * QFile(PhotoLibrary::libraryPath() + QStringLiteral("/originals/a.jpg")).size()));
        QCOMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Auswahl aufheben"));
        p.click(QStringLiteral("selectAllButton"));
        QTRY_VERIFY(!p.find(QStringLiteral("deleteBarLabel")));
        QCOMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Kopien auswählen"));
        p.click(QStringLiteral("selectAllButton"));
        QTRY_COMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("2 löschen"));
        // The keeper is marked like any other photo.
        p.click(QStringLiteral("photoTile_0_0"));
        QTRY_COMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("3 löschen"));
        p.click(QStringLiteral("photoTile_0_0"));
        QTRY_COMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("2 löschen"));

        setState(QStringLiteral("delete"), QStringLiteral("deny"));
        p.click(QStringLiteral("deleteBarButton"));
        // The logged line proves that exactly the two marked copies were asked for and that a was
        // not among them.
        QTRY_VERIFY(events().contains(QStringLiteral("\tdelete\tdeclined\ta2\ta3\n")));
        // The log may be written before the page has handled the refusal. The short wait lets the
        // answer arrive, as the label checked next reads the same before and after.
        QTest::qWait(50);
        QCOMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("2 löschen"));
        // A refusal is the user's choice and not an error, so no alert text may be left in the
        // service.
        QVERIFY(!p.service.lastError());

        setState(QStringLiteral("delete"), QStringLiteral("allow"));
        p.click(QStringLiteral("deleteBarButton"));
        // With a2 and a3 deleted, a has no copy left, so the whole group disappears and not just
        // its two tiles.
        QTRY_VERIFY(p.find(QStringLiteral("photosEmptyState")));
        QCOMPARE(p.eval(QStringLiteral("top.emptyState.text")).toString(),
                 QStringLiteral("Keine doppelten Fotos gefunden."));
        QVERIFY(!p.find(QStringLiteral("deleteBarLabel")));
        QVERIFY(!p.find(QStringLiteral("selectAllButton")));
        QCOMPARE(p.eval(QStringLiteral("top.selection.size")).toInt(), 0);
        // Back and in again: the group is gone from the card too.
        p.eval(QStringLiteral("pop()"));
        QTRY_COMPARE(p.find(QStringLiteral("duplicatesCard"))->property("value").toString(), QStringLiteral("0"));
    }

    // Similar photos are not copies, so nothing is marked on arrival, unlike on the duplicates
    // page. Selecting all still spares the first photo of the group: with b1 and b2 this marks one
    // photo, not two.
    void similarPageStartsEmpty()
    {
        writeLibrary();
        Pages p;
        QVERIFY(p.scanned());
        p.click(QStringLiteral("similarLink"));
        QTRY_VERIFY(p.find(QStringLiteral("photoTile_0_1")));
        QVERIFY(!p.find(QStringLiteral("deleteBarLabel")));
        QCOMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Alle auswählen"));
        // The date line is expected to follow the first photo of the group. Reading its creation
        // time needs a dated photo, which both photos of the burst are.
        const PhotoLibrary::Asset first = p.service.similarGroups().at(0).assets.at(0);
        QCOMPARE(p.text(QStringLiteral("groupDate")),
                 Format::abbreviatedWithTime(QDateTime::fromMSecsSinceEpoch(*first.creationMs, Qt::UTC)));
        p.click(QStringLiteral("selectAllButton"));
        QTRY_COMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("1 löschen"));
        QVERIFY(!p.find(QStringLiteral("photoTile_0_0"))->property("isSelected").toBool());
        QVERIFY(p.find(QStringLiteral("photoTile_0_1"))->property("isSelected").toBool());
    }

    // All, all again, some, all over a stale mark; an allowed deletion empties the page.
    void screenshotsPage()
    {
        writeLibrary();
        Pages p;
        QVERIFY(p.scanned());
        p.click(QStringLiteral("screenshotsLink"));
        QTRY_VERIFY(p.find(QStringLiteral("screenshotTile_1")));
        QCOMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Alle auswählen"));
        p.click(QStringLiteral("screenshotTile_0"));
        QTRY_COMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("1 löschen"));
        // The delete bar lies along the page's bottom edge on the bar material; its button spans
        // the bar but for 16 at the sides, 8 above and below.
        {
            QQuickItem *page = qvariant_cast<QQuickItem *>(p.eval(QStringLiteral("top")));
            QVERIFY(page);
            const auto rect = [&](QQuickItem *item) {
                // Maps an item into the page's own coordinates, so that the bar and the button,
                // which have different parents, can be compared directly.
                return item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
            };
            // Searched below the page in front, so that a bar of another page in the window cannot
            // be taken for this one.
            QQuickItem *material = findItem(page, QStringLiteral("barMaterial"));
            QVERIFY(material && material->isVisible());
            const QRectF bar = rect(material);
            const QRectF button = rect(p.find(QStringLiteral("deleteBarButton")));
            QCOMPARE(bar.bottom(), page->height());
            QCOMPARE(bar.width(), page->width());
            QCOMPARE(button.left(), 16.0);
            QCOMPARE(button.right(), page->width() - 16);
            QCOMPARE(button.top() - bar.top(), 8.0);
            QCOMPARE(bar.bottom() - button.bottom(), 8.0);
        }
        // One of two is marked, and a partial selection still offers to mark the rest rather than
        // to clear.
        QCOMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Alle auswählen"));
        p.click(QStringLiteral("selectAllButton"));
        QTRY_COMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("2 löschen"));
        QCOMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Auswahl aufheben"));
        p.click(QStringLiteral("selectAllButton"));
        QTRY_VERIFY(!p.find(QStringLiteral("deleteBarLabel")));
        // A mark of a screenshot no longer listed: select-all marks exactly the listed ones.
        p.eval(QStringLiteral("top.selection.setChosen(\"gone\", true)"));
        QTRY_COMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Alle auswählen"));
        p.click(QStringLiteral("selectAllButton"));
        QTRY_COMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("2 löschen"));
        // Exactly two keys, s1 and s2: had select-all added to the old marks, there would be three
        // and the deletion would also name "gone".
        QCOMPARE(p.eval(QStringLiteral("top.selection.allKeys().length")).toInt(), 2);
        QVERIFY(!p.eval(QStringLiteral("top.selection.contains(\"gone\")")).toBool());
        QCOMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Auswahl aufheben"));

        setState(QStringLiteral("delete"), QStringLiteral("allow"));
        p.click(QStringLiteral("deleteBarButton"));
        QTRY_VERIFY(p.find(QStringLiteral("photosEmptyState")));
        QCOMPARE(p.eval(QStringLiteral("top.emptyState.text")).toString(),
                 QStringLiteral("Keine Bildschirmfotos gefunden."));
        QVERIFY(!p.find(QStringLiteral("selectAllButton")));
    }

    // Rows largest first, the undated one without a date; a mark set in the preview shows in the
    // row and the bar; a video that cannot load says so; deletion empties the page.
    void videosPage()
    {
        writeLibrary();
        Pages p;
        QVERIFY(p.scanned());
        p.click(QStringLiteral("videosLink"));
        QTRY_VERIFY(p.find(QStringLiteral("videoRow_1")));
        // The rows use the same names for their parts, so the detail is searched inside its own
        // row. 59.5 seconds round to 60 and read "1:00"; the date follows after the dot.
        QCOMPARE(
            findIn(p.find(QStringLiteral("videoRow_0")), QStringLiteral("videoDetail"))->property("text").toString(),
            QStringLiteral("1:00 Min. · ") + Format::abbreviated(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)));
        // Without a date the separating dot is gone as well, not just the text behind it.
        QCOMPARE(
            findIn(p.find(QStringLiteral("videoRow_1")), QStringLiteral("videoDetail"))->property("text").toString(),
            QStringLiteral("59:59 Min."));
        // Seconds are rounded first and then split, and minutes are not carried into hours: 3599.4
        // becomes 3599, or 59:59, and 7322 is 122 times 60 plus 2, or 122:02.
        const std::pair<double, const char *> durations[] = {
            {0, "0:00 Min."}, {59.5, "1:00 Min."}, {3599.4, "59:59 Min."}, {7322, "122:02 Min."}};
        for (const auto &[seconds, text] : durations)
            QCOMPARE(p.eval(QStringLiteral("top.durationText(%1)").arg(seconds)).toString(), QString::fromUtf8(text));

        // Opens v2, which serves two checks at once: its file cannot be played and it has no date
        // to show.
        p.click(findIn(p.find(QStringLiteral("videoRow_1")), QStringLiteral("playButton")));
        QTRY_VERIFY(p.eval(QStringLiteral("top.preview.opened")).toBool());
        QTRY_VERIFY(p.find(QStringLiteral("previewFailedText")));
        QCOMPARE(p.text(QStringLiteral("previewFailedText")),
                 QStringLiteral("Das Video lässt sich gerade nicht laden."));
        QVERIFY(!p.find(QStringLiteral("previewDate")));
        QCOMPARE(p.text(QStringLiteral("previewMark")), QStringLiteral("Zum Löschen auswählen"));
        p.click(QStringLiteral("previewMark"));
        QTRY_COMPARE(p.text(QStringLiteral("previewMark")), QStringLiteral("Nicht löschen"));
        QTest::keyClick(&p.window, Qt::Key_Escape);
        // Waits for visible rather than opened, so the preview has also finished closing before
        // the rows behind it are checked.
        QTRY_VERIFY(!p.eval(QStringLiteral("top.preview.visible")).toBool());
        // The page must let go of the video on closing, not just hide the preview.
        QCOMPARE(p.eval(QStringLiteral("top.playing")), QVariant::fromValue(nullptr));
        QCOMPARE(findIn(p.find(QStringLiteral("videoRow_1")), QStringLiteral("videoMark"))->property("name").toString(),
                 QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("1 löschen"));
        QCOMPARE(p.text(QStringLiteral("deleteBarBytes")), QStringLiteral("· 2 MB"));

        // All, then one off: select-all is offered again.
        p.click(QStringLiteral("selectAllButton"));
        QTRY_COMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Auswahl aufheben"));
        // Takes the mark off v1 and leaves v2 marked, so the deletion below removes the second row
        // and the first one stays.
        p.click(findIn(p.find(QStringLiteral("videoRow_0")), QStringLiteral("selectButton")));
        QTRY_COMPARE(p.text(QStringLiteral("selectAllButton")), QStringLiteral("Alle auswählen"));

        setState(QStringLiteral("delete"), QStringLiteral("allow"));
        p.click(QStringLiteral("deleteBarButton"));
        QTRY_VERIFY(!p.find(QStringLiteral("videoRow_1")));
        QVERIFY(p.find(QStringLiteral("videoRow_0")));
        QVERIFY(!p.find(QStringLiteral("deleteBarLabel")));
    }

    // A slow deletion shows that it runs, and its button takes no second press meanwhile.
    void slowDeletionShowsItRuns()
    {
        writeLibrary();
        Pages p;
        QVERIFY(p.scanned());
        p.click(QStringLiteral("screenshotsLink"));
        QTRY_VERIFY(p.find(QStringLiteral("screenshotTile_0")));
        p.click(QStringLiteral("screenshotTile_0"));
        QTRY_COMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("1 löschen"));
        setState(QStringLiteral("delete"), QStringLiteral("allow"));
        setState(QStringLiteral("delete-delay"), QStringLiteral("3000"));
        // Runs also when a check fails and returns early, so the delay does not outlive this test.
        const auto guard = qScopeGuard([this] { clearState(QStringLiteral("delete-delay")); });
        // The log keeps growing across the tests, so the deletions are counted from here and not
        // from zero.
        const qsizetype asked = events().count(QStringLiteral("\tphotos\tdelete\t"));
        p.click(QStringLiteral("deleteBarButton"));
        QQuickItem *button = p.find(QStringLiteral("deleteBarButton"));
        QVERIFY(button);
        // Checked without waiting: the button has to be disabled as part of the press itself, or a
        // quick second click could still get through.
        QVERIFY(!button->isEnabled());
        QCOMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("Wird gelöscht …"));
        // Calls the page directly, past the disabled button, so the page itself has to turn down a
        // second deletion while the first is running. The count at the end must have grown by one,
        // not by two.
        p.eval(QStringLiteral("top.deleteSelected()"));
        // One of the two screenshots remains, so the page does not become empty here; the bar
        // disappears because nothing is marked any more.
        QTRY_VERIFY_WITH_TIMEOUT(
            p.find(QStringLiteral("photosEmptyState")) || !p.find(QStringLiteral("deleteBarLabel")), 30000);
        QTRY_COMPARE(events().count(QStringLiteral("\tphotos\tdelete\t")), asked + 1);
    }

    // While the library's question is open the bar stays as it was, also when "Nicht erlauben"
    // comes late; it shows that it deletes once the user has allowed the deletion, until the
    // library has carried it out. On the duplicates page the library asks a while after the press,
    // once the kept photos have been looked at again: meanwhile the bar shows that it works.
    void deleteBarWhileTheLibraryAsks_data()
    {
        // An empty tile means that the page arrives with marks of its own, as the duplicates page
        // does. An empty delay means that the library is expected to ask as soon as the deletion
        // is requested.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("lookDelay");
        QTest::newRow("asked at once") << QStringLiteral("screenshotsLink") << QStringLiteral("screenshotTile_0")
                                       << QString();
        QTest::newRow("asked after a look") << QStringLiteral("duplicatesLink") << QString() << QStringLiteral("300");
    }
    void deleteBarWhileTheLibraryAsks()
    {
        QFETCH(QString, link);
        QFETCH(QString, tile);
        QFETCH(QString, lookDelay);
        writeLibrary();
        // Declared before the guard and the pages, so it is destroyed last: first the pages go,
        // then the guard detaches the question from the library and from the shared pointer, and
        // then the question itself goes.
        PhotoDeleteQuestion question(nullptr);
        PhotoDeleteQuestion::setShared(&question);
        question.install();
        const auto guard = qScopeGuard([this] {
            PhotoLibrary::setDeleteConfirmation({});
            PhotoDeleteQuestion::setShared(nullptr);
            clearState(QStringLiteral("delete-delay"));
            clearState(QStringLiteral("image-delay"));
        });
        Pages p;
        QVERIFY(p.scanned());
        p.click(link);
        if (!tile.isEmpty()) {
            QTRY_VERIFY(p.find(tile));
            p.click(tile);
        }
        // Waits for a label with a count, such as "1 löschen". The text returned for a missing bar
        // has no such ending, so this also waits for the bar to appear.
        QTRY_VERIFY(p.text(QStringLiteral("deleteBarLabel")).endsWith(QStringLiteral(" löschen")));
        const QString label = p.text(QStringLiteral("deleteBarLabel"));
        const QString bytes = p.text(QStringLiteral("deleteBarBytes"));
        QVERIFY(bytes.startsWith(QStringLiteral("· ")));
        QQuickItem *button = p.find(QStringLiteral("deleteBarButton"));
        QVERIFY(button);
        // Compares with the label, size and button state taken before the press. A failed check
        // leaves this lambda but not the test.
        auto looksAsBefore = [&] {
            QCOMPARE(p.text(QStringLiteral("deleteBarLabel")), label);
            QCOMPARE(p.text(QStringLiteral("deleteBarBytes")), bytes);
            QVERIFY(button->isEnabled());
        };
        // Pressed: busy while the kept photos are looked at again, as before once the library asks.
        auto pressed = [&] {
            if (lookDelay.isEmpty()) {
                looksAsBefore();
                return;
            }
            QCOMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("Wird gelöscht …"));
            QVERIFY(!button->isEnabled());
        };
        // Set after the scan, so that it slows the second look at the kept photos and not the scan
        // itself.
        if (!lookDelay.isEmpty())
            setState(QStringLiteral("image-delay"), lookDelay);

        // Asked, then refused after a while.
        p.eval(QStringLiteral("top.deleteSelected()"));
        pressed();
        QTRY_VERIFY(question.count() > 0);
        looksAsBefore();
        // Keeps the event loop running with the question open, so that a bar changing late would
        // be noticed.
        QTest::qWait(300);
        looksAsBefore();
        question.answer(false);
        looksAsBefore();
        // No open tickets means that the page has dealt with the refusal. The check after it is
        // the one that covers the settled state; the one before covers the moment of the answer.
        QTRY_VERIFY(p.eval(QStringLiteral("top.tickets.length === 0")).toBool());
        looksAsBefore();

        // Asked again, then allowed: the bar deletes until the library is done.
        setState(QStringLiteral("delete-delay"), QStringLiteral("3000"));
        p.eval(QStringLiteral("top.deleteSelected()"));
        pressed();
        QTRY_VERIFY(question.count() > 0);
        looksAsBefore();
        question.answer(true);
        // The change has to come with the answer itself, as no event is processed between the two
        // lines.
        QCOMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("Wird gelöscht …"));
        QVERIFY(!button->isEnabled());
        // Any other text ends the wait, including the one for a missing bar, which is what remains
        // once the marked photos are gone.
        QTRY_VERIFY_WITH_TIMEOUT(p.text(QStringLiteral("deleteBarLabel")) != QStringLiteral("Wird gelöscht …"), 30000);
    }

    // A failed deletion shows "Hinweis" over the page in front; "OK" clears the service's text.
    void alertOverThePageInFront()
    {
        writeLibrary();
        Pages p;
        QVERIFY(p.scanned());
        p.click(QStringLiteral("screenshotsLink"));
        QTRY_VERIFY(p.find(QStringLiteral("screenshotTile_0")));
        p.click(QStringLiteral("screenshotTile_0"));
        // The number after "error" comes back in the message below as "-1", so the text shows that
        // the library's own error reached the user.
        setState(QStringLiteral("delete"), QStringLiteral("error -1"));
        p.click(QStringLiteral("deleteBarButton"));
        // The alert belongs to the home page although the screenshots page is in front, so one
        // alert serves the pages above it too.
        QTRY_VERIFY(p.eval(QStringLiteral("home.messageAlert.opened")).toBool());
        QCOMPARE(p.eval(QStringLiteral("home.messageAlert.title")).toString(), QStringLiteral("Hinweis"));
        QCOMPARE(p.eval(QStringLiteral("home.messageAlert.message")).toString(),
                 QStringLiteral("Löschen hat nicht geklappt: Der Vorgang konnte nicht abgeschlossen werden. "
                                "(PHPhotosErrorDomain-Fehler -1.)"));
        QVERIFY(p.find(QStringLiteral("screenshotsView")));
        // Nothing was deleted, so the mark stays and the user can try again.
        QCOMPARE(p.text(QStringLiteral("deleteBarLabel")), QStringLiteral("1 löschen"));
        // Return presses "OK". Closing the alert must also clear the service's error, or the text
        // would remain as its last error.
        QTest::keyClick(&p.window, Qt::Key_Return);
        QTRY_VERIFY(!p.service.lastError());
        QTRY_VERIFY(!p.eval(QStringLiteral("home.messageAlert.visible")).toBool());
    }

    // A tile asks while shown and withdraws when hidden; an asset without a picture keeps the
    // placeholder and still takes clicks; another asset starts from the placeholder.
    void thumbnailRequests()
    {
        writeLibrary();
        Pages p;
        QQmlComponent component(&p.engine);
        component.setData("import QtQuick\nimport Clearnook.Pages\n"
                          "SelectableThumbnail { assetId: 'a'; size: 120; property int taps: 0; onTapped: taps++ }",
                          QUrl());
        // Declared after the pages, so the tile is destroyed before the engine and the window it
        // lives in.
        std::unique_ptr<QObject> object(component.create());
        auto *tile = qobject_cast<QQuickItem *>(object.get());
        QVERIFY2(tile, qPrintable(component.errorString()));
        auto *thumbnail = tile->property("thumbnail").value<QQuickItem *>();
        QVERIFY(thumbnail);
        QVERIFY(!thumbnail->property("requesting").toBool()); // not in a window yet
        // Joining the window is enough to start the request; the check that follows does not wait
        // for it.
        tile->setParentItem(p.window.contentItem());
        QVERIFY(thumbnail->property("requesting").toBool());
        // Opportunistic: a rough picture, then the final one.
        QTRY_VERIFY(!thumbnail->property("requesting").toBool());
        // Both deliveries must count, and the request ends with the second and not with the rough
        // picture.
        QCOMPARE(thumbnail->property("deliveries").toInt(), 2);
        QVERIFY(thumbnail->property("hasImage").toBool());

        // Holds the next request open, so the checks on the new asset and on hiding run while it
        // is still pending.
        setState(QStringLiteral("image-delay"), QStringLiteral("2000"));
        tile->setProperty("assetId", QStringLiteral("v1"));
        // The picture of a must be dropped at once, or the tile would show it under the id of v1
        // until an answer came.
        QVERIFY(!thumbnail->property("hasImage").toBool());
        QVERIFY(thumbnail->property("requesting").toBool());
        tile->setVisible(false);
        QVERIFY(!thumbnail->property("requesting").toBool());
        // Cleared before the tile is shown again, so the new request is answered without the two
        // seconds' delay.
        clearState(QStringLiteral("image-delay"));
        tile->setVisible(true);
        QTRY_VERIFY(!thumbnail->property("requesting").toBool());
        // No picture (not a photo at all): the placeholder stays; the tile still clicks.
        QVERIFY(!thumbnail->property("hasImage").toBool());
        // The tile was added to the window after the stack and so lies above it, where it receives
        // the click.
        p.click(tile);
        QCOMPARE(tile->property("taps").toInt(), 1);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The style has to be chosen before any QML using the controls is loaded, which first happens
    // when a test builds its pages. Fonts are registered after the application object exists and
    // before the first page is laid out.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    PhotosViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PhotosViewTest.moc"
