/*
 * Checks how the user's home folder is found and how access to it is granted, stored and
 * announced. The access cases build a HomeAccess over a fresh defaults file in one shared
 * temporary directory, act on it, then compare its state, its signals or the value under the
 * bookmark key. The first constructor argument picks the store edition (true), which starts from
 * the bookmark, or the direct edition (false), which starts granted. Those cases pass in a fixed
 * home path, so they do not depend on the account that runs them.
 */
#include "Defaults.h"
#include "HomeAccess.h"
#include "TestSuite.h"
#include "UserDefaults.h"
#include "UserHome.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>

class HomeFolderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;

    // Each call opens another file, d1.plist, d2.plist and so on, so a bookmark written by one
    // data row cannot leak into the next. HomeAccess gets only a raw pointer to the result;
    // callers declare the defaults first so that they are destroyed after it.
    std::unique_ptr<Defaults> freshDefaults()
    {
        static int n = 0;
        return std::make_unique<Defaults>(UserDefaults::openAt(m_dir.filePath(QStringLiteral("d%1.plist").arg(++n))));
    }

private slots:
    // Qt Test runs no test function when initTestCase fails, so the cases can rely on the
    // directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void homeFromTheUserDatabase_data()
    {
        QTest::addColumn<bool>("hasEntry");
        QTest::addColumn<QByteArray>("dir"); // "-": no directory field
        QTest::addColumn<QString>("expected");

        // With no usable entry the home must fall back to Qt's own idea of it, which differs by
        // machine and is therefore read at run time.
        const QString fileManagerHome = QDir::homePath();
        QTest::newRow("entry with home") << true << QByteArray("/Users/anna") << "/Users/anna";
        QTest::newRow("trailing slash") << true << QByteArray("/Users/anna/") << "/Users/anna";
        QTest::newRow("empty home") << true << QByteArray("") << fileManagerHome;
        QTest::newRow("no home field") << true << QByteArray("-") << fileManagerHome;
        QTest::newRow("no entry") << false << QByteArray() << fileManagerHome;
    }

    void homeFromTheUserDatabase()
    {
        QFETCH(bool, hasEntry);
        QFETCH(QByteArray, dir);
        QFETCH(QString, expected);

        passwd entry{};
        // The entry borrows the bytes of dir, which must outlive it. An empty array still yields a
        // pointer to a terminated empty string, so "empty home" and "no home field" (nullptr)
        // reach fromEntry as different inputs.
        entry.pw_dir = dir == "-" ? nullptr : dir.data();
        QCOMPARE(UserHome::fromEntry(hasEntry ? &entry : nullptr), expected);
    }

    void homeIsComputedOnce()
    {
        const QString first = UserHome::url();
        QVERIFY(QDir::isAbsolutePath(first));
        QCOMPARE(UserHome::url(), first);
    }

    void directEditionStartsGrantedWithoutReadingTheBookmark()
    {
        auto defaults = freshDefaults();
        // The stored folder differs from the home, so a constructor that read it would show up in
        // activeFolder below.
        defaults->setValue(QLatin1String(HomeAccess::bookmarkKey), QStringLiteral("/elsewhere"));
        HomeAccess access(false, QStringLiteral("/Users/anna"), defaults.get());
        QVERIFY(access.isGranted());
        QCOMPARE(access.activeFolder(), QString());
    }

    void storeEditionStartsFromTheBookmark_data()
    {
        QTest::addColumn<QVariant>("bookmark");
        QTest::addColumn<bool>("granted");

        QTest::newRow("none") << QVariant() << false;
        QTest::newRow("home") << QVariant(QStringLiteral("/Users/anna")) << true;
        QTest::newRow("home, spelled otherwise") << QVariant(QStringLiteral("/Users/anna/./")) << true;
        QTest::newRow("folder inside") << QVariant(QStringLiteral("/Users/anna/Documents")) << false;
        // A number under the key must count as no bookmark.
        QTest::newRow("not a text") << QVariant(7) << false;
    }

    void storeEditionStartsFromTheBookmark()
    {
        QFETCH(QVariant, bookmark);
        QFETCH(bool, granted);

        auto defaults = freshDefaults();
        defaults->setValue(QLatin1String(HomeAccess::bookmarkKey), bookmark);
        HomeAccess access(true, QStringLiteral("/Users/anna"), defaults.get());
        QCOMPARE(access.isGranted(), granted);
        // The active folder is set exactly when access is granted, so a rejected bookmark such as
        // the Documents folder must not linger there.
        QCOMPARE(access.activeFolder().isEmpty(), !granted);
    }

    // The chosen folder counts as the home however it is spelled; any other leaves everything.
    void grantTakesOnlyTheHomeFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("granted");

        QTest::newRow("home") << "/Users/anna" << true;
        QTest::newRow("trailing slash") << "/Users/anna/" << true;
        QTest::newRow("dot") << "/Users/anna/." << true;
        QTest::newRow("dot dot") << "/Users/anna/Documents/.." << true;
        QTest::newRow("folder inside") << "/Users/anna/Documents" << false;
        QTest::newRow("parent") << "/Users" << false;
        // The comparison respects case, even though only one letter differs.
        QTest::newRow("other case") << "/Users/Anna" << false;
        QTest::newRow("empty") << "" << false;
    }

    void grantTakesOnlyTheHomeFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, granted);

        auto defaults = freshDefaults();
        HomeAccess access(true, QStringLiteral("/Users/anna"), defaults.get());
        QSignalSpy changes(&access, &HomeAccess::isGrantedChanged);

        QCOMPARE(access.grant(QUrl::fromLocalFile(chosen)), granted);
        QCOMPARE(access.isGranted(), granted);
        QCOMPARE(changes.count(), granted ? 1 : 0);
        // The folder is kept as it was spelled, not in its normalised form: choosing
        // "/Users/anna/." leaves the dot in both the active folder and the bookmark. A refusal
        // leaves both unset.
        QCOMPARE(access.activeFolder(), granted ? chosen : QString());
        QCOMPARE(defaults->value(QLatin1String(HomeAccess::bookmarkKey)), granted ? QVariant(chosen) : QVariant());
    }

    void aSecondGrantMovesTheAccess()
    {
        auto defaults = freshDefaults();
        HomeAccess access(true, QStringLiteral("/Users/anna"), defaults.get());
        QSignalSpy granted(&access, &HomeAccess::isGrantedChanged);
        QSignalSpy moved(&access, &HomeAccess::activeFolderChanged);

        QVERIFY(access.grant(QStringLiteral("/Users/anna/")));
        QVERIFY(access.grant(QStringLiteral("/Users/anna")));
        QCOMPARE(access.activeFolder(), QStringLiteral("/Users/anna"));
        QCOMPARE(defaults->value(QLatin1String(HomeAccess::bookmarkKey)).toString(), QStringLiteral("/Users/anna"));
        // Both spellings mean the home, so the state flips once, on the first grant. The folder's
        // text changes twice, from empty to "/Users/anna/" and then to "/Users/anna", hence two
        // moves.
        QCOMPARE(granted.count(), 1);
        QCOMPARE(moved.count(), 2);

        // A refused folder afterwards keeps the access where it is.
        QVERIFY(!access.grant(QStringLiteral("/Users/anna/Desktop")));
        QVERIFY(access.isGranted());
        QCOMPARE(access.activeFolder(), QStringLiteral("/Users/anna"));
    }

    void settingTheSameStateWakesNobody()
    {
        auto defaults = freshDefaults();
        HomeAccess access(false, QStringLiteral("/Users/anna"), defaults.get());
        QSignalSpy changes(&access, &HomeAccess::isGrantedChanged);
        // The direct edition already starts granted, so this is no change. Of the two calls with
        // false below, only the first is one.
        access.setGranted(true);
        QCOMPARE(changes.count(), 0);
        access.setGranted(false);
        access.setGranted(false);
        QCOMPARE(changes.count(), 1);
    }

    void textsNameTheHomeFolder()
    {
        auto defaults = freshDefaults();
        // The trailing slash matters: the texts must still name "anna", where taking whatever
        // follows the last slash would give an empty name.
        HomeAccess access(false, QStringLiteral("/Users/anna/"), defaults.get());
        QCOMPARE(access.panelMessage(),
                 QStringLiteral("Wähle deinen Benutzerordner „anna“, damit Clearnook darin große und doppelte Dateien "
                                "finden kann. Gelöscht wird nur, was du auswählst – und zuerst in den Papierkorb."));
        QCOMPARE(
            access.wrongFolderText(),
            QStringLiteral("Clearnook braucht den ganzen Ordner „anna“ (das Haus-Symbol), nicht einen Ordner darin."));
    }
};

// The initialiser is there for its side effect, which adds the class to the suite during start-up.
static const bool registered = TestSuite::add<HomeFolderTest>();
#include "HomeFolderTest.moc"
