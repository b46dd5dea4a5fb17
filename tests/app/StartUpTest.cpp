/*
 * Checks what the program takes from its surroundings: light or dark from a stored word and the
 * desktop, the updater's set-up from the bundle's values, the request for accessibility, and Qt's
 * own texts in German. Tests that change the simulated Mac first make a SimulatedRoot, which
 * points MACSIM_ROOT at a temporary folder, then write state or defaults and read the effect from
 * Theme or the event log. The root is declared before the objects that use it, so that they are
 * destroyed while it still stands.
 */
#include "AppCommands.h"
#include "Application.h"
#include "PropertyList.h"
#include "SelfUpdater.h"
#include "Simulation.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A simulated Mac's state and events in a folder of their own for the length of a test.
class SimulatedRoot
{
public:
    SimulatedRoot()
    {
        // Without the folder the machine's own root would stand for the Mac.
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        qputenv("MACSIM_ROOT", m_dir.path().toLocal8Bit());
    }
    // The variable goes before the folder: this body runs first, and only then is m_dir destroyed.
    ~SimulatedRoot() { qunsetenv("MACSIM_ROOT"); }

    QByteArray events() const
    {
        // A log that cannot be opened, such as one not yet written, reads as empty, so counting in
        // it gives 0.
        QFile log(Simulation::eventsPath());
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};

// What another process writes into the program's defaults.
bool writeDefaultsFromOutside(const QVariantMap &values)
{
    QDir().mkpath(QFileInfo(UserDefaults::path()).path());
    return PropertyList::writeFile(UserDefaults::path(), values, PropertyList::Format::Binary);
}

} // namespace

class StartUpTest : public QObject
{
    Q_OBJECT

private slots:
    void appearanceFromDarstellung_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scheme"); // 0 light, 1 dark, -1 the desktop's
        QTest::newRow("hell") << "hell" << 0;
        QTest::newRow("dunkel") << "dunkel" << 1;
        QTest::newRow("capitalised follows the desktop") << "Dunkel" << -1;
        QTest::newRow("other word") << "dark" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("padded") << " hell" << -1;
    }

    void appearanceFromDarstellung()
    {
        QFETCH(QString, text);
        QFETCH(int, scheme);
        // No forced scheme comes back as an empty optional, shown as -1. The words are matched
        // exactly: "dunkel" gives 1, "Dunkel" and " hell" give -1.
        const auto forced = Application::forcedScheme(text);
        QCOMPARE(forced.has_value() ? int(*forced) : -1, scheme);
    }

    void updaterConfigurationFromBundle_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("appStore");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("version");
        QTest::newRow("repository") << QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"},
                                                   {"CFBundleShortVersionString", "2.1"}}
                                    << false << true << "2.1";
        QTest::newRow("store edition") << QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"}} << true << false
                                       << "1.0";
        QTest::newRow("no slash") << QVariantMap{{"ClearnookUpdateRepo", "clearnook"}} << false << false << "1.0";
        // Numbers are not turned into text: the version 2 gives the fallback "1.0", not "2".
        QTest::newRow("not a text") << QVariantMap{{"ClearnookUpdateRepo", qint64(1)},
                                                   {"CFBundleShortVersionString", qint64(2)}}
                                    << false << false << "1.0";
        QTest::newRow("nothing") << QVariantMap{} << false << false << "1.0";
    }

    void updaterConfigurationFromBundle()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, appStore);
        QFETCH(bool, configured);
        QFETCH(QString, version);
        SelfUpdater updater(info, appStore);
        QCOMPARE(updater.isConfigured(), configured);
        QCOMPARE(updater.currentVersion(), version);

        // A manual check without a repository says so; an automatic one stays silent.
        updater.fetch = [](QUrl) -> QCoro::Task<UrlSession::Response> { co_return UrlSession::Response{0, 404, {}}; };
        // The stub keeps the checks off the network and finishes without suspending, so message()
        // is read directly after each call. The automatic check goes first because a manual one
        // can leave a message behind.
        updater.check(false);
        QCOMPARE(updater.message(), QString());
        updater.check(true);
        // Compares two truth values: this text must appear exactly when nothing is configured. A
        // configured updater, answered with 404, may say something else but not this.
        QCOMPARE(updater.message()
                     == QStringLiteral("Für Clearnook ist noch kein GitHub-Projekt für Updates eingetragen."),
                 !configured);
    }

    // The desktop's appearance and "Darstellung" written from outside take effect at once.
    void appearanceFollowsChangesWhileRunning()
    {
        SimulatedRoot root;
        // Starts with no "Darstellung" stored, so the desktop's style alone decides at first.
        QVERIFY(writeDefaultsFromOutside({}));
        Application app;
        QVERIFY(!Theme::dark());

        QCOMPARE(Simulation::setState(QStringLiteral("appearance"), QStringLiteral("style"), QStringLiteral("dark")),
                 QString());
        QTRY_VERIFY(Theme::dark());

        QVERIFY(writeDefaultsFromOutside({{QStringLiteral("Darstellung"), QStringLiteral("hell")}}));
        QTRY_VERIFY(!Theme::dark());
        // The override holds while the desktop changes.
        QCOMPARE(Simulation::setState(QStringLiteral("appearance"), QStringLiteral("style"), QStringLiteral("light")),
                 QString());
        QCOMPARE(Simulation::setState(QStringLiteral("appearance"), QStringLiteral("style"), QStringLiteral("dark")),
                 QString());
        // The desktop was dark already, so it went to light and back to make a real change. It
        // ends dark, which Theme would show if the override were lost; the wait gives such a
        // change time to arrive, where QTRY_VERIFY would pass at once.
        QTest::qWait(200);
        QVERIFY(!Theme::dark());

        // Without it the desktop's appearance applies again.
        QVERIFY(writeDefaultsFromOutside({{QStringLiteral("Darstellung"), QStringLiteral("Hell")}}));
        // "Hell" with a capital is no forced scheme, so the dark desktop shows through.
        QTRY_VERIFY(Theme::dark());
        Theme::shared()->setDark(false);
    }

    // Switching the hang notice on asks for accessibility only while it is not granted;
    // switching it off never asks.
    void hangNoticeAsksForAccessibility_data()
    {
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("asks");
        QTest::newRow("on without trust") << "no" << true << true;
        QTest::newRow("on with trust") << "yes" << true << false;
        QTest::newRow("off without trust") << "no" << false << false;
    }

    void hangNoticeAsksForAccessibility()
    {
        QFETCH(QString, trusted);
        QFETCH(bool, on);
        QFETCH(bool, asks);
        SimulatedRoot root;
        QCOMPARE(Simulation::setState(QStringLiteral("accessibility"), QStringLiteral("trusted"), trusted), QString());
        AppCommands commands(nullptr);
        commands.hangNoticeSwitched(on);
        // The log keeps growing within a row, so the second count is a running total: 1, then 2,
        // shows that switching on asks again each time while trust is missing.
        QCOMPARE(root.events().count("\taccessibility\tprompt"), asks ? 1 : 0);
        commands.hangNoticeSwitched(on);
        QCOMPARE(root.events().count("\taccessibility\tprompt"), asks ? 2 : 0);
    }

    // Qt's own dialogs speak German whatever the machine's language: the folder chooser's columns
    // and a dialog button.
    void qtTextsInGerman()
    {
        // An English default makes the outcome independent of the machine: texts chosen by the
        // default locale would stay English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(Application::loadQtTranslations());
        // translate() returns the source text when it finds no translation, so a missing one would
        // show here as "Size".
        QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Size"), QStringLiteral("Größe"));
        QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Date Modified"), QStringLiteral("Änderungsdatum"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    }
};

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
