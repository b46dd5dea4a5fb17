#include "PageFixture.h"
#include "TestSuite.h"
#include "WarningCollector.h"

#include <QTest>

// The alert "Hinweis" that each clean-up page carries over the service's message.
class MessageAlertTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    void showsAndClearsTheMessage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("large files") << QByteArray("LargeFilesView {}");
        QTest::newRow("trash") << QByteArray("TrashView {}");
    }

    void showsAndClearsTheMessage()
    {
        QFETCH(QByteArray, page);
        const QString first = QStringLiteral("2 Einträge konnten nicht in den Papierkorb gelegt werden.");
        PageFixture f(page, [&](MacCleanupService &service) { service.setMessage(first); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // The Trash page's own measurement sets no message; let it end first.
        QTRY_VERIFY(!f.service.isScanningTrash());

        // A message set before the page appeared shows with it.
        QTRY_VERIFY(f.eval("messageAlert.opened").toBool());
        QCOMPARE(f.text("messageAlert.title"), QStringLiteral("Hinweis"));
        QCOMPARE(f.text("messageAlert.messageText.text"), first);
        QQuickItem *ok = f.find(QStringLiteral("messageOkButton"));
        QVERIFY(ok);
        QCOMPARE(ok->property("text").toString(), QStringLiteral("OK"));
        f.click(ok);
        QTRY_VERIFY(!f.eval("messageAlert.visible").toBool());
        QCOMPARE(f.service.message(), std::nullopt);
        QVERIFY(f.eval("MacCleanupService.message === undefined").toBool());

        // A later message opens it again; Escape dismisses it the same way.
        f.service.setMessage(QStringLiteral("Der Papierkorb konnte nicht geleert werden."));
        QTRY_VERIFY(f.eval("messageAlert.opened").toBool());
        QCOMPARE(f.text("messageAlert.messageText.text"),
                 QStringLiteral("Der Papierkorb konnte nicht geleert werden."));
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTRY_VERIFY(!f.eval("messageAlert.visible").toBool());
        QCOMPARE(f.service.message(), std::nullopt);

        // Cleared elsewhere, it closes by itself.
        f.service.setMessage(QStringLiteral("Noch einmal."));
        QTRY_VERIFY(f.eval("messageAlert.opened").toBool());
        f.service.setMessage(std::nullopt);
        QTRY_VERIFY(!f.eval("messageAlert.visible").toBool());
        QCOMPARE(f.text("messageAlert.messageText.text"), QString());
    }
};

static const bool registered = TestSuite::add<MessageAlertTest>();
#include "MessageAlertTest.moc"
