#include "Defaults.h"
#include "HomeAccess.h"
#include "Platform.h"
#include "PropertyList.h"
#include "UserDefaults.h"
#include "UserHome.h"

#include <QFile>
#include <QTest>

// Runs inside a simulated Mac as its user anna (uid 501): the real user database, the real
// defaults file in anna's home and the events log of the tree.
class HomeSimTest : public QObject
{
    Q_OBJECT

private slots:
    void homeComesFromTheUserDatabase()
    {
        QCOMPARE(UserHome::url(), QStringLiteral("/Users/anna"));
        QCOMPARE(UserHomeInfo().name(), QStringLiteral("anna"));
    }

    // The program's defaults file receives the grant at once.
    void grantIsKeptInTheProgramsDefaults()
    {
        Defaults defaults(UserDefaults::open());
        HomeAccess access(true, UserHome::url(), &defaults);
        QVERIFY(!access.isGranted());
        QVERIFY(!access.grant(QStringLiteral("/Users/anna/Downloads")));
        QVERIFY(access.grant(QStringLiteral("/Users/anna/")));
        QVERIFY(access.isGranted());

        const auto onDisk =
            PropertyList::readFile(QStringLiteral("/Users/anna/Library/Preferences/de.clearnook.Clearnook.plist"));
        QVERIFY2(onDisk.ok(), qPrintable(onDisk.error));
        QCOMPARE(PropertyList::string(onDisk.value, QStringLiteral("BenutzerordnerFreigabe")),
                 QStringLiteral("/Users/anna/"));

        // The next start of the store edition finds the home granted.
        HomeAccess later(true, UserHome::url(), &defaults);
        QVERIFY(later.isGranted());
    }

    void privacySettingsReachTheWorkspace()
    {
        Platform::openPrivacySettings(QStringLiteral("Privacy_Contacts"));
        QFile log(QStringLiteral("/private/var/macsim/events.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(
            "\tworkspace\topen-url\tx-apple.systempreferences:com.apple.preference.security?Privacy_Contacts\n"));
    }
};

QTEST_GUILESS_MAIN(HomeSimTest)
#include "HomeSimTest.moc"
