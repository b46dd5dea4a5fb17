#include "Defaults.h"
#include "ItemFinder.h"
#include "SelfUpdater.h"
#include "TestFiles.h"
#include "UiSetup.h"
#include "WarningCollector.h"

#include "UserDefaults.h"
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTimer>

Q_IMPORT_QML_PLUGIN(Clearnook_CorePlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UpdatePlugin)

// The update sheet and alert around the window's content, against a self-updater whose answers
// and download are handed in.
namespace {

struct Window {
    QTemporaryDir dir;
    Defaults defaults{UserDefaults::openAt(dir.filePath("defaults.plist"))};
    SelfUpdater updater{
        QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"}, {"CFBundleShortVersionString", "1.9"}}, false};
    int checks = 0;
    // The download answers once `answer` is set.
    std::optional<int> answer;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *root = nullptr;
    QString error;

    // The check answers once this is set.
    bool checkAnswers = true;

    // `introSeen`: the welcome sheet was closed on an earlier start. `qml`: the window's content.
    explicit Window(bool introSeen = true, const QByteArray &qml = "import QtQuick\nimport Clearnook.Update\n"
                                                                   "SelfUpdateModifier { width: 1120; height: 760 }")
    {
        qputenv("MACSIM_ROOT", dir.path().toUtf8());
        Defaults::setShared(&defaults);
        defaults.setValue(QStringLiteral("introGesehen"), introSeen);
        QDir().mkpath(dir.filePath("private/var/macsim"));
        updater.defaults = &defaults;
        updater.now = [] { return 1800000000.0; };
        updater.fetch = [this](QUrl) -> QCoro::Task<UrlSession::Response> {
            ++checks;
            while (!checkAnswers)
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_return UrlSession::Response{
                0, 200,
                "{\"tag_name\":\"v2.0\",\"html_url\":\"https://github.com/clearnook/clearnook/releases/tag/v2.0\","
                "\"body\":\"<b>Neu</b> <img src=\\\"https://example.com/x.png\\\">\",\"assets\":[{\"name\":\"C.zip\","
                "\"browser_download_url\":\"https://github.com/clearnook/clearnook/releases/download/v2.0/C.zip\"}]}"};
        };
        // A bundle that may be replaced, so the installation reaches its download.
        updater.ownBundle = dir.filePath("Applications/Clearnook.app");
        QDir().mkpath(updater.ownBundle + "/Contents");
        updater.temporaryFolder = dir.filePath("T");
        updater.download = [this](QUrl, QString, UrlSession::DownloadLimits) -> QCoro::Task<UrlSession::Download> {
            while (!answer)
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_return UrlSession::Download{0, *answer, 0};
        };
        SelfUpdater::setShared(&updater);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1120, 760);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        QObject *object = component.beginCreate(engine.rootContext());
        root = qobject_cast<QQuickItem *>(object);
        if (!root) {
            error = component.errorString();
            delete object;
            return;
        }
        root->setParentItem(window.contentItem());
        component.completeCreate();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            error = QStringLiteral("the window was not exposed");
    }
    ~Window()
    {
        delete root;
        SelfUpdater::setShared(nullptr);
        Defaults::setShared(nullptr);
        qunsetenv("MACSIM_ROOT");
    }

    QQuickItem *find(const QString &name) const { return findItem(window.contentItem(), name); }
    QVariant eval(const QString &expression)
    {
        QQmlExpression e(engine.contextForObject(root), root, expression);
        return e.evaluate();
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }
    bool enabled(const QString &name) const { return find(name) && find(name)->isEnabled(); }
};

} // namespace

class UpdatePromptTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    // A window closed to the menu bar and shown again shows its content again: the launch check
    // runs, and asks GitHub once a day has passed.
    void showingTheWindowAgainChecksOnLaunch()
    {
        Window w;
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        QTRY_COMPARE(w.checks, 1);
        QTRY_VERIFY(w.eval("prompt.opened").toBool());
        w.updater.setShowPrompt(false);
        QTRY_VERIFY(!w.eval("prompt.visible").toBool());

        w.window.hide();
        w.updater.now = [] { return 1800000000.0 + 86401; };
        QCOMPARE(w.checks, 1);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QTRY_COMPARE(w.checks, 2);
    }

    // No prompt over the welcome sheet of a first start: the release found meanwhile is offered
    // once the sheet is closed.
    void noPromptOverTheIntroduction()
    {
        Window w(false);
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        QTRY_COMPARE(w.checks, 1);
        QTRY_VERIFY(w.updater.showPrompt());
        QVERIFY(!w.eval("prompt.visible").toBool());
        w.defaults.setValue(QStringLiteral("introGesehen"), true);
        QTRY_VERIFY(w.eval("prompt.opened").toBool());
    }

    // The welcome sheet itself over the content: a check that ends while it is up, in any moment of
    // it, is offered once its start button closed it.
    void releaseFoundDuringTheIntroductionIsOfferedAfterIt_data()
    {
        QTest::addColumn<int>("answerAfterMs"); // -1: before the sheet is closed, in the same turn
        QTest::newRow("while the sheet is up") << 0;
        QTest::newRow("as the sheet closes") << -1;
    }
    void releaseFoundDuringTheIntroductionIsOfferedAfterIt()
    {
        QFETCH(int, answerAfterMs);
        Window w(false, "import QtQuick\nimport Clearnook.Ui\nimport Clearnook.Update\n"
                        "SelfUpdateModifier { width: 1120; height: 760; IntroSheet { anchors.fill: parent } }");
        w.checkAnswers = false;
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        QTRY_COMPARE(w.checks, 1);
        QTRY_VERIFY(w.find(QStringLiteral("introStart")) && w.find(QStringLiteral("introStart"))->isVisible());
        if (answerAfterMs >= 0) {
            w.checkAnswers = true;
            QTRY_VERIFY(w.updater.showPrompt());
            QTest::qWait(answerAfterMs);
            QVERIFY(!w.eval("prompt.visible").toBool());
        }
        QTest::qWait(300); // the sheet stands
        // Found but not shown yet: a program ended now would check again at its next start.
        if (answerAfterMs >= 0)
            QVERIFY(!w.defaults.contains(SelfUpdater::lastCheckKey));
        w.click(QStringLiteral("introStart"));
        w.checkAnswers = true;
        QTRY_VERIFY(w.eval("prompt.opened").toBool());
        QCOMPARE(w.defaults.value(SelfUpdater::lastCheckKey).toDouble(), 1800000000.0);
        QTest::qWait(500);
        QVERIFY(w.eval("prompt.opened").toBool());
        QVERIFY(w.updater.showPrompt());
    }

    // The launch check runs when the content shows; the sheet opens for the release it finds,
    // with its texts as written, and each button closes it its way.
    void sheetOffersTheRelease()
    {
        Window w;
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        QTRY_COMPARE(w.checks, 1);
        QTRY_VERIFY(w.eval("prompt.opened").toBool());
        QCOMPARE(w.eval("prompt.titleText.text").toString(), QStringLiteral("Clearnook 2.0 ist da"));
        QCOMPARE(w.eval("prompt.currentText.text").toString(), QStringLiteral("Du hast Version 1.9."));
        QCOMPARE(w.eval("prompt.notesText.text").toString(),
                 QStringLiteral("<b>Neu</b> <img src=\"https://example.com/x.png\">"));
        QCOMPARE(w.eval("prompt.notesText.textFormat === TextEdit.PlainText").toBool(), true);
        QCOMPARE(w.eval("prompt.titleText.textFormat === Text.PlainText").toBool(), true);
        QVERIFY(w.eval("prompt.statusText.visible").toBool());
        QCOMPARE(w.eval("prompt.statusText.text").toString(),
                 QStringLiteral("Clearnook lädt die neue Version, prüft, ob sie wirklich von dir signiert ist, "
                                "ersetzt sich und startet neu."));

        w.click("updateLater");
        QTRY_VERIFY(!w.eval("prompt.visible").toBool());
        QVERIFY(!w.updater.showPrompt());

        w.updater.setShowPrompt(true);
        QTRY_VERIFY(w.eval("prompt.opened").toBool());
        QTest::keyClick(&w.window, Qt::Key_Escape);
        QTRY_VERIFY(!w.eval("prompt.visible").toBool());
        QVERIFY(!w.updater.showPrompt());

        w.updater.setShowPrompt(true);
        QTRY_VERIFY(w.eval("prompt.opened").toBool());
        w.click("updateSkip");
        QTRY_VERIFY(!w.eval("prompt.visible").toBool());
        QCOMPARE(w.defaults.value(SelfUpdater::skippedKey).toString(), QStringLiteral("2.0"));
        QVERIFY(w.updater.available());
    }

    // While installing: the step with a spinner, every button off, Return, Escape and clicks
    // outside do nothing. A failure closes the sheet and its sentence shows in the alert, whose
    // "Auf GitHub öffnen" opens the release page.
    void installingAndItsFailure()
    {
        Window w;
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        QTRY_VERIFY(w.eval("prompt.opened").toBool());
        QTest::keyClick(&w.window, Qt::Key_Return);
        QTRY_VERIFY(w.updater.isInstalling());
        QTRY_COMPARE(w.eval("prompt.progressText.text").toString(), QStringLiteral("Version 2.0 wird geladen …"));
        QVERIFY(w.eval("prompt.progressText.visible").toBool());
        QVERIFY(!w.eval("prompt.statusText.visible").toBool());
        for (const char *button : {"updateSkip", "updateLater", "updateInstall"})
            QVERIFY2(!w.enabled(button), button);
        QTest::keyClick(&w.window, Qt::Key_Escape);
        QTest::keyClick(&w.window, Qt::Key_Return);
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(100);
        QVERIFY(w.eval("prompt.opened").toBool());
        QVERIFY(w.updater.showPrompt());
        QVERIFY(w.updater.isInstalling());

        w.answer = 404;
        QTRY_VERIFY(!w.eval("prompt.visible").toBool());
        QTRY_VERIFY(w.eval("alert.opened").toBool());
        QCOMPARE(w.eval("alert.title").toString(), QStringLiteral("Clearnook-Update"));
        QCOMPARE(w.eval("alert.messageText.text").toString(),
                 QStringLiteral("Die neue Version ließ sich nicht herunterladen. Versuche es später noch einmal."));
        QCOMPARE(w.eval("alert.messageText.textFormat === Text.PlainText").toBool(), true);
        QCOMPARE(w.find("updateAlertCancel")->property("text").toString(), QStringLiteral("OK"));
        QCOMPARE(w.find("updateAlertConfirm")->property("text").toString(), QStringLiteral("Auf GitHub öffnen"));
        QVERIFY(!w.updater.isInstalling());
        w.click("updateAlertConfirm");
        QTRY_VERIFY(!w.eval("alert.visible").toBool());
        QCOMPARE(w.updater.message(), QString());
        QVERIFY(TestFiles::readFile(w.dir.filePath("private/var/macsim/events.log"))
                    .contains("\tworkspace\topen-url\thttps://github.com/clearnook/clearnook/releases/tag/v2.0\n"));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    UpdatePromptTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UpdatePromptTest.moc"
