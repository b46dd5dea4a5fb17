/*
 * Checks where the tester's name comes from: the application's Info dictionary first, the stored
 * defaults after it. A usable name in the bundle is also written to the defaults, so that later
 * runs find it there. Each table row gives both sources, the expected name and what the defaults
 * hold afterwards. The rows share one temporary folder but open defaults under a name of their
 * own.
 */
#include "Defaults.h"
#include "TestSuite.h"
#include "TesterBadge.h"
#include "UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

class TesterVersionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // When this fails Qt Test runs none of the test functions, so no row opens defaults in a
    // folder that does not exist.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void nameFromBundleThenDefaults_data()
    {
        QTest::addColumn<QVariant>("inBundle"); // invalid: no such key
        QTest::addColumn<QVariant>("stored");   // invalid: no such key
        QTest::addColumn<QVariant>("expected"); // invalid: no name
        QTest::addColumn<QVariant>("storedAfter");

        // An invalid QVariant means the key is absent. That differs from QVariant(QString()), a
        // key that is present with an empty text.
        const QVariant none;
        const QVariant anna(QStringLiteral("Anna"));
        const QVariant ben(QStringLiteral("Ben"));
        QTest::newRow("nothing anywhere") << none << none << none << none;
        // Nothing was stored before, yet Anna is stored afterwards: reading the name writes it to
        // the defaults.
        QTest::newRow("bundle name is kept") << anna << none << anna << anna;
        // The bundle's name also replaces the stored one, so Ben is gone afterwards.
        QTest::newRow("bundle name wins over stored") << anna << ben << anna << anna;
        QTest::newRow("bundle blanks kept untrimmed")
            << QVariant(QStringLiteral("  Anna\t")) << none << QVariant(QStringLiteral("  Anna\t"))
            << QVariant(QStringLiteral("  Anna\t"));
        QTest::newRow("bundle empty, stored used") << QVariant(QString()) << ben << ben << ben;
        // A space and a tab alone count as no name, so the stored one is used and left as it is.
        QTest::newRow("bundle blanks only, stored used") << QVariant(QStringLiteral(" \t ")) << ben << ben << ben;
        QTest::newRow("bundle line break is not a blank")
            << QVariant(QStringLiteral("\n")) << ben << QVariant(QStringLiteral("\n"))
            << QVariant(QStringLiteral("\n"));
        QTest::newRow("bundle non-breaking space only") << QVariant(QStringLiteral("\u00a0")) << none << none << none;
        // A number is not turned into the text "42"; it counts as no name.
        QTest::newRow("bundle number, stored used") << QVariant(qint64(42)) << ben << ben << ben;
        QTest::newRow("stored empty") << none << QVariant(QString()) << none << QVariant(QString());
        // The blank test applies to the bundle's name only. A stored text of two spaces is still a
        // name, while a stored empty text is none.
        QTest::newRow("stored blanks shown") << none << QVariant(QStringLiteral("  ")) << QVariant(QStringLiteral("  "))
                                             << QVariant(QStringLiteral("  "));
        // The stored true is neither shown as a text nor removed.
        QTest::newRow("stored not a text") << none << QVariant(true) << none << QVariant(true);
    }

    void nameFromBundleThenDefaults()
    {
        QFETCH(QVariant, inBundle);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        QFETCH(QVariant, storedAfter);

        // The row's tag is the file name, so nothing stored by one row reaches the next.
        Defaults defaults(UserDefaults::openAt(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()))));
        const QString key = QLatin1String(TesterVersion::key);
        // Written only when valid, so that "no such key" really is an absent key.
        if (stored.isValid())
            defaults.setValue(key, stored);
        // The dictionary is never empty here: a bundle without a name still has its identifier.
        QVariantMap bundle{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("de.clearnook.Clearnook")}};
        if (inBundle.isValid())
            bundle.insert(key, inBundle);

        const std::optional<QString> name = TesterVersion::name(bundle, defaults);
        // Having no name and having an empty one are different answers, so presence is compared
        // before the text.
        QCOMPARE(name.has_value(), expected.isValid());
        if (name)
            QCOMPARE(*name, expected.toString());
        QCOMPARE(defaults.value(key), storedAfter);
    }

    // A build without the key still shows the name an earlier build stored.
    void nameOutlivesTheBuildThatCarriedIt()
    {
        Defaults defaults(UserDefaults::openAt(m_dir.filePath(QStringLiteral("later"))));
        const QString key = QLatin1String(TesterVersion::key);
        // This call stores the name as it returns it. The next gets an empty dictionary, so its
        // answer can only come from the defaults.
        QCOMPARE(TesterVersion::name({{key, QStringLiteral("Anna")}}, defaults), QStringLiteral("Anna"));
        QCOMPARE(TesterVersion::name({}, defaults), QStringLiteral("Anna"));
    }
};

static const bool registered = TestSuite::add<TesterVersionTest>();
#include "TesterVersionTest.moc"
