#include "Defaults.h"
#include "PropertyList.h"
#include "TestSuite.h"
#include "TesterBadge.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class DefaultsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString file(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".plist")); }

    // What a later start of the program finds on disk.
    QVariantMap onDisk(const QString &path) const
    {
        const auto parsed = PropertyList::readFile(path);
        return parsed.ok() ? parsed.value.toMap() : QVariantMap();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writesReachTheFileAtOnce()
    {
        const QString path = file(QStringLiteral("write"));
        Defaults defaults(UserDefaults::openAt(path));
        QSignalSpy changes(&defaults, &Defaults::changed);

        QCOMPARE(defaults.value(QStringLiteral("Menüleiste"), true), QVariant(true));
        defaults.setValue(QStringLiteral("Menüleiste"), false);
        defaults.setValue(QStringLiteral("Darstellung"), QStringLiteral("dunkel"));
        QCOMPARE(onDisk(path).value(QStringLiteral("Menüleiste")), QVariant(false));
        QCOMPARE(onDisk(path).value(QStringLiteral("Darstellung")), QVariant(QStringLiteral("dunkel")));
        QCOMPARE(defaults.value(QStringLiteral("Menüleiste"), true), QVariant(false));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("Menüleiste"));

        // The same value again writes nothing and stays silent.
        defaults.setValue(QStringLiteral("Menüleiste"), false);
        QCOMPARE(changes.count(), 2);

        defaults.remove(QStringLiteral("Menüleiste"));
        QVERIFY(!onDisk(path).contains(QStringLiteral("Menüleiste")));
        QCOMPARE(defaults.value(QStringLiteral("Menüleiste"), true), QVariant(true));
        QCOMPARE(changes.count(), 3);
        defaults.remove(QStringLiteral("Menüleiste"));
        QCOMPARE(changes.count(), 3);
    }

    // A file preset before the start (as tests of the program do) is read.
    void presetFileIsRead()
    {
        const QString path = file(QStringLiteral("preset"));
        QVERIFY(PropertyList::writeFile(path, QVariantMap{{QStringLiteral("introGesehen"), true}},
                                        PropertyList::Format::Binary));
        Defaults defaults(UserDefaults::openAt(path));
        QCOMPARE(defaults.value(QStringLiteral("introGesehen"), false), QVariant(true));
        QVERIFY(!defaults.contains(QStringLiteral("Menüleiste")));
    }

    // An undefined or null value from QML removes the key.
    void emptyValuesRemove()
    {
        const QString path = file(QStringLiteral("empty"));
        Defaults defaults(UserDefaults::openAt(path));
        defaults.setValue(QStringLiteral("a"), 1);
        defaults.setValue(QStringLiteral("a"), QVariant());
        QVERIFY(!defaults.contains(QStringLiteral("a")));
        defaults.setValue(QStringLiteral("b"), 1);
        defaults.setValue(QStringLiteral("b"), QVariant::fromValue(nullptr));
        QVERIFY(!defaults.contains(QStringLiteral("b")));
    }

    // Every setting bound to a key follows a write made anywhere, and only its own key.
    void storedSettingsFollowTheirKey()
    {
        Defaults defaults(UserDefaults::openAt(file(QStringLiteral("bound"))));
        Defaults::setShared(&defaults);
        {
            StoredSetting first, second, other;
            first.setKey(QStringLiteral("HinweisWenigSpeicher"));
            first.setDefaultValue(true);
            second.setKey(QStringLiteral("HinweisWenigSpeicher"));
            second.setDefaultValue(true);
            other.setKey(QStringLiteral("Menüleiste"));
            QSignalSpy secondChanges(&second, &StoredSetting::valueChanged);
            QSignalSpy otherChanges(&other, &StoredSetting::valueChanged);

            QCOMPARE(first.value(), QVariant(true));
            first.setValue(false);
            QCOMPARE(second.value(), QVariant(false));
            QCOMPARE(defaults.value(QStringLiteral("HinweisWenigSpeicher")), QVariant(false));
            QCOMPARE(secondChanges.count(), 1);

            defaults.setValue(QStringLiteral("HinweisWenigSpeicher"), true);
            QCOMPARE(first.value(), QVariant(true));
            QCOMPARE(secondChanges.count(), 2);
            QCOMPARE(otherChanges.count(), 0);
        }
        Defaults::setShared(nullptr);
    }

    // Another process writing the file while the program runs: every key it changed, added or
    // removed is read at once and announced; keys it left alone stay silent. The tester badge's
    // name follows too.
    void writesFromOutsideAreAnnounced()
    {
        const QString path = file(QStringLiteral("outside"));
        QVERIFY(PropertyList::writeFile(path,
                                        QVariantMap{{QStringLiteral("Menüleiste"), true},
                                                    {QStringLiteral("introGesehen"), true},
                                                    {QStringLiteral("HinweisWenigSpeicher"), true}},
                                        PropertyList::Format::Binary));
        Defaults defaults(UserDefaults::openAt(path));
        Defaults::setShared(&defaults);
        {
            TesterVersionInfo tester;
            StoredSetting appearance;
            appearance.setKey(QStringLiteral("Darstellung"));
            QSignalSpy changes(&defaults, &Defaults::changed);
            QSignalSpy appearanceChanges(&appearance, &StoredSetting::valueChanged);
            QSignalSpy testerChanges(&tester, &TesterVersionInfo::nameChanged);
            QCOMPARE(tester.name(), QString());

            QVERIFY(PropertyList::writeFile(path,
                                            QVariantMap{{QStringLiteral("Menüleiste"), false},
                                                        {QStringLiteral("introGesehen"), true},
                                                        {QStringLiteral("Darstellung"), QStringLiteral("dunkel")},
                                                        {QStringLiteral("ClearnookTester"), QStringLiteral("Anna")}},
                                            PropertyList::Format::Binary));
            QTRY_COMPARE(changes.count(), 4);
            QStringList keys;
            for (const auto &change : changes)
                keys.append(change.at(0).toString());
            keys.sort();
            QCOMPARE(keys, (QStringList{QStringLiteral("ClearnookTester"), QStringLiteral("Darstellung"),
                                        QStringLiteral("HinweisWenigSpeicher"), QStringLiteral("Menüleiste")}));
            QCOMPARE(defaults.value(QStringLiteral("Menüleiste"), true), QVariant(false));
            QVERIFY(!defaults.contains(QStringLiteral("HinweisWenigSpeicher")));
            QCOMPARE(appearance.value(), QVariant(QStringLiteral("dunkel")));
            QCOMPARE(appearanceChanges.count(), 1);
            QCOMPARE(testerChanges.count(), 1);
            QCOMPARE(tester.name(), QStringLiteral("Anna"));

            // A write of ours afterwards is announced once, not again by the watch.
            defaults.setValue(QStringLiteral("Darstellung"), QStringLiteral("hell"));
            QCOMPARE(changes.count(), 5);
            QTest::qWait(200);
            QCOMPARE(changes.count(), 5);
        }
        Defaults::setShared(nullptr);
    }
};

static const bool registered = TestSuite::add<DefaultsTest>();
#include "DefaultsTest.moc"
