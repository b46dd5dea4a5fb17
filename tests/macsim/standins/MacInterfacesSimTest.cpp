/*
 * Exercises the application, workspace, defaults and appearance interfaces against live processes
 * and the state files under /private/var/macsim. The slots share one machine and Qt Test runs them
 * in declaration order, so they build on each other: Notes is found running, then terminated, then
 * opened again. Results that wait on another process are polled with a timeout, the rest are
 * checked at once.
 */
#include "Appearance.h"
#include "Bundle.h"
#include "RunningApplications.h"
#include "UserDefaults.h"
#include "Workspace.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

// Runs inside a simulated Mac of the minimal kind: Notes and the menu-bar helper Tidbit start
// with it.
class MacInterfacesSimTest : public QObject
{
    Q_OBJECT

private slots:
    void startedApplicationsAreListed()
    {
        QList<RunningApplication> apps;
        // The assignment is part of the polled expression, so each retry fetches a fresh list and
        // apps keeps the one that passed.
        QTRY_VERIFY_WITH_TIMEOUT((apps = RunningApplications::all()).size() >= 2, 10000);
        QStringList ids;
        for (const auto &app : apps)
            ids.append(app.bundleIdentifier);
        QVERIFY2(ids.contains(QStringLiteral("com.apple.Notes")), qPrintable(ids.join(',')));

        const auto tidbit = RunningApplications::withBundleIdentifier(QStringLiteral("io.tidbit.Tidbit"));
        QCOMPARE(tidbit.size(), 1);
        QCOMPARE(tidbit.first().bundlePath, QStringLiteral("/Applications/Tidbit.app"));
        QCOMPARE(tidbit.first().activationPolicy, ActivationPolicy::Accessory);
        QVERIFY(tidbit.first().executablePath.startsWith(QStringLiteral("/Applications/Tidbit.app/Contents/MacOS/")));

        // The test itself runs from the checkout, not from a bundle.
        QVERIFY(!RunningApplications::current());
        QVERIFY(!Bundle::main());
    }

    void terminationEndsAnApplication()
    {
        // This copy still describes the process once it has left the running list, which the
        // isTerminated poll relies on.
        const auto notes = RunningApplications::withBundleIdentifier(QStringLiteral("com.apple.Notes"));
        QCOMPARE(notes.size(), 1);
        QVERIFY(RunningApplications::terminate(notes.first()));
        QTRY_VERIFY_WITH_TIMEOUT(RunningApplications::isTerminated(notes.first()), 10000);
        QVERIFY(RunningApplications::withBundleIdentifier(QStringLiteral("com.apple.Notes")).isEmpty());
    }

    void workspaceOpensAndFindsApplications()
    {
        QCOMPARE(Workspace::urlsForApplication(QStringLiteral("com.apple.Notes")),
                 QStringList{QStringLiteral("/Applications/Notes.app")});
        // The slot before ended Notes, so the count of 1 below has to come from this launch.
        QVERIFY(Workspace::openApplication(QStringLiteral("/Applications/Notes.app")));
        QTRY_COMPARE_WITH_TIMEOUT(RunningApplications::withBundleIdentifier(QStringLiteral("com.apple.Notes")).size(),
                                  1, 10000);

        Workspace::revealInFinder({QStringLiteral("/Users/anna/Documents")});
        QVERIFY(Workspace::openUrl(
            QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"))));
        QFile log(QStringLiteral("/private/var/macsim/events.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray events = log.readAll();
        // The match begins at a tab because the time in front of it varies, and ends at the
        // newline so that a longer path would not pass.
        QVERIFY(events.contains("\tworkspace\treveal\t/Users/anna/Documents\n"));
        QVERIFY(events.contains(
            "\tworkspace\topen-url\tx-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles\n"));
    }

    void defaultsLiveInTheUsersLibrary()
    {
        QCOMPARE(::getuid(), uid_t(501));
        QCOMPARE(UserDefaults::path(), QStringLiteral("/Users/anna/Library/Preferences/de.clearnook.Clearnook.plist"));
        auto settings = UserDefaults::open();
        settings->setValue(QStringLiteral("introGesehen"), true);
        // Flushed first, since the checks below look at the write status and the file on disk.
        settings->sync();
        QCOMPARE(settings->status(), UserDefaults::Store::NoError);
        QVERIFY(QFile::exists(UserDefaults::path()));
    }

    void appearanceFollowsItsState()
    {
        // Asked before and after the change in one process, so an answer remembered from this call
        // would fail the last check.
        QVERIFY(!Appearance::isDark());
        QFile state(QStringLiteral("/private/var/macsim/state/appearance/style"));
        QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write("dark\n");
        state.close();
        QVERIFY(Appearance::isDark());
    }
};

QTEST_MAIN(MacInterfacesSimTest)
#include "MacInterfacesSimTest.moc"
