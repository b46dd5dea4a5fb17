/*
 * Checks which URL is opened for a privacy settings anchor, and the constants offered to QML.
 * MACSIM_ROOT is pointed at a temporary tree before the tests run; the opened URLs are then read
 * back from the event log in that tree.
 */
#include "Platform.h"
#include "TestSuite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class PlatformTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    QString eventsLog() const { return m_root.filePath(QStringLiteral("private/var/macsim/events.log")); }

    // The URLs the workspace was asked to open, in order.
    QStringList openedUrls() const
    {
        QFile file(eventsLog());
        QStringList urls;
        if (!file.open(QIODevice::ReadOnly))
            return urls;
        // A matching line has four tab-separated fields, of which the first is ignored. The empty
        // piece after the last newline has one field and drops out. A missing log returned early
        // above, meaning nothing was opened.
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() == 4 && fields.at(1) == "workspace" && fields.at(2) == "open-url")
                urls.append(QString::fromUtf8(fields.at(3)));
        }
        return urls;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("private/var/macsim")));
        qputenv("MACSIM_ROOT", m_root.path().toUtf8());
    }

    void cleanupTestCase() { qunsetenv("MACSIM_ROOT"); }

    // Runs before each data row too, so a row sees only its own events.
    void init() { QFile::remove(eventsLog()); }

    void privacySettingsOpenAtTheAnchor_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QStringList>("opened");

        const QString base = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
        QTest::newRow("photos") << "Privacy_Photos" << QStringList{base + QStringLiteral("Privacy_Photos")};
        QTest::newRow("contacts") << "Privacy_Contacts" << QStringList{base + QStringLiteral("Privacy_Contacts")};
        QTest::newRow("empty") << "" << QStringList{base};
        // The space makes the anchor unusable in a URL, so nothing may be opened, whereas an empty
        // anchor still opens the base.
        QTest::newRow("no URL") << "Privacy Photos" << QStringList{};
    }

    void privacySettingsOpenAtTheAnchor()
    {
        QFETCH(QString, anchor);
        QFETCH(QStringList, opened);

        Platform::openPrivacySettings(anchor);
        QCOMPARE(openedUrls(), opened);
    }

    void qmlSeesTheConstants()
    {
        PlatformInfo platform;
        // Reading by property name goes through the meta-object, as QML does.
        QVERIFY(platform.property("isMac").toBool());
        QCOMPARE(platform.property("deviceName").toString(), QStringLiteral("Mac"));
        QCOMPARE(
            platform.property("settingsHint").toString(),
            QStringLiteral("Du kannst den Zugriff in den Systemeinstellungen erlauben: Datenschutz & Sicherheit."));
    }
};

static const bool registered = TestSuite::add<PlatformTest>();
#include "PlatformTest.moc"
