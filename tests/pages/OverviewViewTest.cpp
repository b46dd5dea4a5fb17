/*
 * Checks the texts, figures and page links of the overview page, and which clean-up pages show a
 * message of the service. Each test makes its page through overview(), which first sets the shared
 * disk figures and the router's selection, so that nothing left by an earlier test counts. The
 * fixture's error() is asked before the page is read. Cards are then read with card(), the ring
 * with eval() or text().
 */
#include "DiskService.h"
#include "OverviewRefresh.h"
#include "PageFixture.h"
#include "QuietOverview.h"
#include "Router.h"
#include "TestSuite.h"
#include "WarningCollector.h"

#include <QTest>

class OverviewViewTest : public WarningFreeTest
{
    Q_OBJECT

    static std::unique_ptr<PageFixture> overview(const QByteArray &qml,
                                                 const std::function<void(MacCleanupService &)> &setUp = {})
    {
        // Total first, then free: 500 GB less 40 GB leaves 460 GB in use, which is 92 % and so
        // past the 90 % at which the hint turns.
        quietOverview().storage = StorageInfo{500'000'000'000, 40'000'000'000};
        // The router outlives a single test, and cardsOnlySelectTheirPage() leaves it on Updates.
        Router::shared()->setSelection(Destination::Overview);
        auto f = std::make_unique<PageFixture>(qml, setUp);
        return f;
    }

    // A missing card gives a text such as "(no diskCard)", so the comparison fails with the card's
    // name instead of reading through a null pointer.
    QString card(PageFixture &f, const QString &name, const char *part)
    {
        QQuickItem *item = f.find(name);
        return item ? item->property(part).toString() : QStringLiteral("(no %1)").arg(name);
    }

private slots:
    // A refused password for the system caches is told on the caches page, whose measurement the
    // full scan makes too, and on no other clean-up page.
    void noticeOnTheAskingPage_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<int>("askedBy");
        QTest::addColumn<bool>("shown");
        // The column is an int so that it can also hold -1, for a message that belongs to no
        // single page.
        const int caches = int(Destination::Caches);
        QTest::newRow("large files, the caches page") << QByteArray("LargeFilesView {}") << caches << false;
        QTest::newRow("large files, any clean-up page") << QByteArray("LargeFilesView {}") << -1 << true;
        QTest::newRow("caches page, its own or the full scan's") << QByteArray("CachesView {}") << caches << true;
    }

    void noticeOnTheAskingPage()
    {
        QFETCH(QByteArray, qml);
        QFETCH(int, askedBy);
        QFETCH(bool, shown);
        auto f = overview(qml);
        QVERIFY2(f->error().isEmpty(), qPrintable(f->error()));
        const QString refused = QStringLiteral("Ohne Admin-Passwort kann Clearnook die System-Caches nicht messen.");
        f->service.setMessage(refused, askedBy);
        if (shown) {
            QTRY_VERIFY(f->eval(QStringLiteral("messageAlert.opened")).toBool());
            QCOMPARE(f->text(QStringLiteral("messageAlert.messageText.text")), refused);
            f->click(f->find(QStringLiteral("messageOkButton")));
            QTRY_COMPARE(f->service.message(), std::nullopt);
        } else {
            // A page that was not the asking one must also leave the message in the service, or
            // the page it belongs to would have nothing to show.
            QVERIFY(f->eval(QStringLiteral("messageAlert.serviceMessage === undefined")).toBool());
            QVERIFY(!f->eval(QStringLiteral("messageAlert.visible")).toBool());
            QCOMPARE(f->service.message(), refused);
        }
    }

    // Before any scan: what is still open, and a full ring of "Sonstiges"; the hint turns at 90 %.
    void freshStart()
    {
        auto f = overview("OverviewView {}");
        QVERIFY2(f->error().isEmpty(), qPrintable(f->error()));
        QTRY_COMPARE(f->eval(QStringLiteral("figures.total")).toDouble(), 500'000'000'000.0);
        QCOMPARE(card(*f, QStringLiteral("diskCard"), "value"), QStringLiteral("Noch offen"));
        QCOMPARE(card(*f, QStringLiteral("diskCard"), "detail"),
                 QStringLiteral("Was belegt wie viel Platz? Ordner zum Aufklappen."));
        QCOMPARE(card(*f, QStringLiteral("diskCard"), "buttonText"), QStringLiteral("Messen"));
        QCOMPARE(card(*f, QStringLiteral("cachesCard"), "value"), QStringLiteral("…"));
        QCOMPARE(card(*f, QStringLiteral("largeFilesCard"), "value"), QStringLiteral("Noch offen"));
        QCOMPARE(card(*f, QStringLiteral("largeFilesCard"), "buttonText"), QStringLiteral("Suchen"));
        QCOMPARE(card(*f, QStringLiteral("contactsCard"), "detail"),
                 QStringLiteral("Doppelte finden und zusammenführen"));
        QCOMPARE(card(*f, QStringLiteral("updatesCard"), "value"), QStringLiteral("Noch offen"));
        QCOMPARE(card(*f, QStringLiteral("securityCard"), "detail"), QStringLiteral("Wird geprüft …"));
        // Joined into one string, the names check the number and order of the segments at once.
        QCOMPARE(f->text(QStringLiteral("figures.segments.map(s => s.name).join()")), QStringLiteral("Sonstiges"));
        QCOMPARE(f->eval(QStringLiteral("figures.segments[0].bytes")).toDouble(), 460'000'000'000.0);
        QCOMPARE(f->text(QStringLiteral("figures.hint")),
                 QStringLiteral("Dein Speicher ist fast voll. Unten findest du, wo du am meisten Platz gewinnst."));
        QVERIFY(f->find(QStringLiteral("fullScanCard")));
        QVERIFY(f->find(QStringLiteral("protectionCards"))->isVisible());
    }

    // An invalid QVariant stands for a count or size that is not known, which must read
    // differently from a known 0: "Gefüllt" against "Leer".
    void trashCard_data()
    {
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<QVariant>("size");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("detail");
        QTest::newRow("empty") << QVariant(0) << QVariant(0.0) << "Leer"
                               << "Nichts zu tun.";
        QTest::newRow("twelve") << QVariant(12) << QVariant(3'400'000.0) << "3,4 MB"
                                << "12 Objekte warten aufs Leeren.";
        QTest::newRow("unreadable") << QVariant() << QVariant() << "Gefüllt"
                                    << "Erst beim Leeren wird der Platz frei.";
    }
    void trashCard()
    {
        QFETCH(QVariant, count);
        QFETCH(QVariant, size);
        QFETCH(QString, value);
        QFETCH(QString, detail);
        auto f = overview("OverviewView {}", [&](MacCleanupService &service) {
            // An invalid variant becomes std::nullopt, while a valid 0 stays a 0.
            service.setTrashCount(count.isValid() ? std::optional<int>(count.toInt()) : std::nullopt);
            service.setTrashSize(size.isValid() ? std::optional<qint64>(qint64(size.toDouble())) : std::nullopt);
        });
        QVERIFY2(f->error().isEmpty(), qPrintable(f->error()));
        QCOMPARE(card(*f, QStringLiteral("trashCard"), "value"), value);
        QCOMPARE(card(*f, QStringLiteral("trashCard"), "detail"), detail);
        // A known size of 0 still makes a part of the bar.
        QCOMPARE(f->text(QStringLiteral("figures.segments.map(s => s.name).join()")),
                 size.isValid() ? QStringLiteral("Papierkorb,Sonstiges") : QStringLiteral("Sonstiges"));
    }

    // A card's button and icon only select its page; nothing starts.
    void cardsOnlySelectTheirPage()
    {
        auto f = overview("OverviewView {}");
        QVERIFY2(f->error().isEmpty(), qPrintable(f->error()));
        QQuickItem *button = f->find(QStringLiteral("diskCardButton"));
        QVERIFY(button);
        // click() aims at the item's centre, so the button needs its laid-out size first.
        QTRY_VERIFY(button->isVisible() && button->width() > 0);
        f->click(button);
        QCOMPARE(Router::shared()->selection(), Destination::Disk);
        QVERIFY(!DiskService::shared()->isScanning());
        Router::shared()->setSelection(Destination::Overview);
        // Calls the card's QML function by name, without the mouse. If the call failed, the
        // selection would still be Overview and the next comparison would catch it.
        QMetaObject::invokeMethod(f->find(QStringLiteral("updatesCard")), "openIconTarget");
        QCOMPARE(Router::shared()->selection(), Destination::Updates);
    }

    // A name on a card is drawn as typed: a folder named "<b>x</b>" shows its brackets.
    void namesAsTyped()
    {
        auto f = overview("OverviewView {}");
        QVERIFY2(f->error().isEmpty(), qPrintable(f->error()));
        QQuickItem *card = f->find(QStringLiteral("diskCard"));
        QVERIFY(card);
        QQuickItem *detail = card->findChild<QQuickItem *>(QStringLiteral("detail"));
        QVERIFY(detail);
        const auto widthOf = [&](const QString &text) {
            card->setProperty("detail", text);
            return detail->property("contentWidth").toDouble();
        };
        const double plain = widthOf(QStringLiteral("x"));
        // With a plain width of 0 the comparison below would pass for any text that has a width.
        QVERIFY(plain > 0);
        // Shown as typed, the string has eight characters; read as markup, it is a single bold x,
        // about as wide as the plain one. Four times the plain width lies between the two.
        QVERIFY2(widthOf(QStringLiteral("<b>x</b>")) > 4 * plain, "the markup was read, not shown");
    }

    // The store edition has no full-scan card and no protection section.
    void storeEdition()
    {
        auto f = overview("OverviewView { storeEdition: true }");
        QVERIFY2(f->error().isEmpty(), qPrintable(f->error()));
        // This card must not exist at all, while the protection section is still made and only
        // hidden, so it is found and asked for its visibility.
        QVERIFY(!f->find(QStringLiteral("fullScanCard")));
        QVERIFY(!f->find(QStringLiteral("protectionCards"))->isVisible());
    }
};

// The initialiser calls add() while static objects are set up, which puts the class into the
// suite; the bool only gives the call a place to stand.
static const bool registered = TestSuite::add<OverviewViewTest>();

#include "OverviewViewTest.moc"
