/*
 * Checks a key-value store kept in a property list: what reaches the disk, which changes are
 * announced, and what happens when others touch the file. Tests act through a store and then often
 * parse the file anew with onDisk, so that a value held only in memory does not pass. Where
 * StoredSetting or TesterVersionInfo take part, the store is first installed with setShared and
 * taken out again only after those objects are gone. Other processes are played by direct writes
 * to the file, by odd file types at its path and by a second store on the same file.
 */
#include "Defaults.h"
#include "PropertyList.h"
#include "TestSuite.h"
#include "TesterBadge.h"
#include "UserDefaults.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class DefaultsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The folder is shared by the tests of this class, so each passes a name of its own; a reused
    // one would start with the keys of another test.
    QString file(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".plist")); }

    // What a later start of the program finds on disk.
    QVariantMap onDisk(const QString &path) const
    {
        // A file that is missing or cannot be parsed gives an empty map, so callers cannot tell it
        // from a list without keys.
        const auto parsed = PropertyList::readFile(path);
        return parsed.ok() ? parsed.value.toMap() : QVariantMap();
    }

private slots:
    // When this check fails, Qt Test skips the other tests of the class, which could not use
    // m_dir.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writesReachTheFileAtOnce()
    {
        const QString path = file(QStringLiteral("write"));
        Defaults defaults(UserDefaults::openAt(path));
        QSignalSpy changes(&defaults, &Defaults::changed);

        // Nothing is stored yet, so the second argument comes back as the default.
        QCOMPARE(defaults.value(QStringLiteral("Menüleiste"), true), QVariant(true));
        defaults.setValue(QStringLiteral("Menüleiste"), false);
        defaults.setValue(QStringLiteral("Darstellung"), QStringLiteral("dunkel"));
        QCOMPARE(onDisk(path).value(QStringLiteral("Menüleiste")), QVariant(false));
        QCOMPARE(onDisk(path).value(QStringLiteral("Darstellung")), QVariant(QStringLiteral("dunkel")));
        QCOMPARE(defaults.value(QStringLiteral("Menüleiste"), true), QVariant(false));
        // One signal per changed key; its first argument is the key's name.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("Menüleiste"));

        // The same value again writes nothing and stays silent.
        defaults.setValue(QStringLiteral("Menüleiste"), false);
        QCOMPARE(changes.count(), 2);

        defaults.remove(QStringLiteral("Menüleiste"));
        QVERIFY(!onDisk(path).contains(QStringLiteral("Menüleiste")));
        // The default true shows again, not the false stored before.
        QCOMPARE(defaults.value(QStringLiteral("Menüleiste"), true), QVariant(true));
        QCOMPARE(changes.count(), 3);
        // Removing a key that is not there is no change and must not be announced.
        defaults.remove(QStringLiteral("Menüleiste"));
        QCOMPARE(changes.count(), 3);
    }

    // A file preset before the start (as tests of the program do) is read.
    void presetFileIsRead()
    {
        const QString path = file(QStringLiteral("preset"));
        // The file has to be complete before openAt, since no reload follows here.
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
        // This variant is null but still valid, unlike the QVariant() above, so a test for
        // validity alone would store it.
        defaults.setValue(QStringLiteral("b"), QVariant::fromValue(nullptr));
        QVERIFY(!defaults.contains(QStringLiteral("b")));
    }

    // Every setting bound to a key follows a write made anywhere, and only its own key.
    void storedSettingsFollowTheirKey()
    {
        Defaults defaults(UserDefaults::openAt(file(QStringLiteral("bound"))));
        // The settings below are not handed a store; they reach this one through setShared.
        Defaults::setShared(&defaults);
        {
            // The inner scope destroys the settings while the store is still installed.
            StoredSetting first, second, other;
            first.setKey(QStringLiteral("HinweisWenigSpeicher"));
            first.setDefaultValue(true);
            second.setKey(QStringLiteral("HinweisWenigSpeicher"));
            second.setDefaultValue(true);
            other.setKey(QStringLiteral("Menüleiste"));
            QSignalSpy secondChanges(&second, &StoredSetting::valueChanged);
            QSignalSpy otherChanges(&other, &StoredSetting::valueChanged);

            // Without a stored value a setting shows its own default value.
            QCOMPARE(first.value(), QVariant(true));
            first.setValue(false);
            QCOMPARE(second.value(), QVariant(false));
            QCOMPARE(defaults.value(QStringLiteral("HinweisWenigSpeicher")), QVariant(false));
            // The write through first reaches second through the shared store, and is announced
            // there once.
            QCOMPARE(secondChanges.count(), 1);

            defaults.setValue(QStringLiteral("HinweisWenigSpeicher"), true);
            QCOMPARE(first.value(), QVariant(true));
            // One signal came from first.setValue and one from the direct write to the store; the
            // setting bound to the other key stays at 0.
            QCOMPARE(secondChanges.count(), 2);
            QCOMPARE(otherChanges.count(), 0);
        }
        // The store is a local variable, so the shared pointer would dangle once this test
        // returns.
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
            // The preset has no ClearnookTester key, so the name starts out empty.
            QCOMPARE(tester.name(), QString());

            // Against the preset this differs in four keys: Menüleiste flips to false, Darstellung
            // and ClearnookTester are new, and HinweisWenigSpeicher is missing. Only introGesehen
            // stays as it was.
            QVERIFY(PropertyList::writeFile(path,
                                            QVariantMap{{QStringLiteral("Menüleiste"), false},
                                                        {QStringLiteral("introGesehen"), true},
                                                        {QStringLiteral("Darstellung"), QStringLiteral("dunkel")},
                                                        {QStringLiteral("ClearnookTester"), QStringLiteral("Anna")}},
                                            PropertyList::Format::Binary));
            // The news of a foreign write arrives through the event loop, so the count is polled
            // until it reaches 4 or the time runs out.
            QTRY_COMPARE(changes.count(), 4);
            QStringList keys;
            for (const auto &change : changes)
                keys.append(change.at(0).toString());
            // Sorting makes the comparison independent of the order in which the keys were
            // announced.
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
            // Our own write is announced before setValue returns: 4 + 1 = 5, without running the
            // event loop.
            QCOMPARE(changes.count(), 5);
            // The wait runs the event loop, so a late second announcement from the file watch
            // would be delivered and counted.
            QTest::qWait(200);
            QCOMPARE(changes.count(), 5);
        }
        Defaults::setShared(nullptr);
    }

    // Another program of the user may put anything at the defaults' path. None of it may hold the
    // program at its start or at a later read, and a write replaces what stands there: it never
    // goes through a link into another file.
    void oddThingsAtThePathNeitherBlockNorRedirect_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("readsPreset"); // the link's regular file is read
        QTest::newRow("FIFO") << QStringLiteral("fifo") << false;
        QTest::newRow("link to a FIFO") << QStringLiteral("link-fifo") << false;
        QTest::newRow("link to an endless device") << QStringLiteral("link-zero") << false;
        QTest::newRow("huge file") << QStringLiteral("huge") << false;
        QTest::newRow("link to another file") << QStringLiteral("link-file") << true;
        QTest::newRow("FIFO renamed in while running") << QStringLiteral("fifo-later") << false;
    }
    void oddThingsAtThePathNeitherBlockNorRedirect()
    {
        QFETCH(QString, kind);
        QFETCH(bool, readsPreset);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("defaults.plist"));
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        const QString other = dir.filePath(QStringLiteral("other.plist"));
        // The FIFO is made for every row, but only some rows link to it or move it to the store's
        // path.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QVariantMap preset{{QStringLiteral("introGesehen"), true}};
        QVERIFY(PropertyList::writeFile(other, preset, PropertyList::Format::Binary));
        // symlink fails when something already stands at the path, so at most one branch below may
        // fill it.
        const auto link = [&](const QString &target) {
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        };
        // There is no branch for "fifo-later": that row starts with nothing at the path and gets
        // its FIFO further down.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(path).constData()), 0);
        else if (kind == QLatin1String("link-fifo"))
            link(fifo);
        else if (kind == QLatin1String("link-zero"))
            link(QStringLiteral("/dev/zero"));
        else if (kind == QLatin1String("link-file"))
            link(other);
        else if (kind == QLatin1String("huge")) {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // Growing the file by resize gives it a length of 64 × 1048576 = 67108864 bytes
            // without writing any content.
            QVERIFY(huge.resize(qint64(64) << 20));
        }

        // Should a read wait on a FIFO after all, a writer comes by after a while and lets it go:
        // the test then fails instead of hanging.
        std::atomic<bool> done = false, released = false;
        // Waits at most 300 × 100 ms = 30 s and stops early once done is set.
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const QString &f : {path, fifo}) {
                // Opening a FIFO this way fails at once when nobody has it open for reading, so
                // success there means that a read is waiting. Closing the descriptor again then
                // gives that reader its end of file.
                const int fd = ::open(QFile::encodeName(f).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // After a normal end the path holds a regular file, which can be opened too.
                    // Only an open that succeeds before done is set counts as a rescue.
                    released = !done;
                    ::close(fd);
                }
            }
        });
        {
            Defaults defaults(UserDefaults::openAt(path));
            // Only the link to a regular file yields the stored true; in the other rows nothing is
            // read and the default false comes back.
            QCOMPARE(defaults.value(QStringLiteral("introGesehen"), false), QVariant(readsPreset));
            if (kind == QLatin1String("fifo-later")) {
                defaults.setValue(QStringLiteral("Darstellung"), QStringLiteral("dunkel"));
                // The store has just written a regular file here; the rename swaps it for the FIFO
                // in one step.
                QCOMPARE(::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(path).constData()), 0);
                defaults.reload();
                // After the reload the FIFO counts as a list without keys, so the value written
                // just before is gone.
                QVERIFY(!defaults.contains(QStringLiteral("Darstellung")));
            }
            // This write meets whatever the row put at the path, and the next read must find a
            // proper property list there.
            defaults.setValue(QStringLiteral("Menüleiste"), false);
            QCOMPARE(onDisk(path).value(QStringLiteral("Menüleiste")), QVariant(false));
        }
        // Must come before join, or the watchdog would sleep through its full 30 s.
        done = true;
        watchdog.join();
        QVERIFY2(!released, "a read waited on the FIFO");

        QFileInfo written(path);
        // isFile follows links and would accept a link to a regular file, hence the second
        // condition.
        QVERIFY(written.isFile() && !written.isSymLink());
        // The link's target is left as it was.
        QCOMPARE(onDisk(other), preset);
    }

    // Two processes with the same defaults: each write keeps the keys the other wrote meanwhile.
    void writersKeepEachOthersKeys()
    {
        const QString path = file(QStringLiteral("two"));
        // Both stores are opened before either writes, so neither learns of the other's key while
        // opening.
        auto first = UserDefaults::openAt(path);
        auto second = UserDefaults::openAt(path);
        first->setValue(QStringLiteral("Menüleiste"), false);
        first->sync();
        second->setValue(QStringLiteral("Darstellung"), QStringLiteral("dunkel"));
        second->sync();
        QCOMPARE(second->status(), UserDefaults::Store::NoError);
        // The second store read the file before this key existed; its own sync brought the key in
        // along with writing Darstellung.
        QCOMPARE(second->value(QStringLiteral("Menüleiste")), QVariant(false));
        // The first store has nothing new to write; this sync only picks up what the second one
        // added.
        first->sync();
        QCOMPARE(first->value(QStringLiteral("Darstellung")), QVariant(QStringLiteral("dunkel")));
        // Comparing the whole map also shows that no other key got into the file.
        QCOMPARE(onDisk(path), (QVariantMap{{QStringLiteral("Menüleiste"), false},
                                            {QStringLiteral("Darstellung"), QStringLiteral("dunkel")}}));
    }
};

// The initializer runs before main, so the class is registered by the time the suite is started.
static const bool registered = TestSuite::add<DefaultsTest>();
#include "DefaultsTest.moc"
