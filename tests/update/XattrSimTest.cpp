/*
 * Runs the xattr tool as a child process on a small tree and checks which entries lose their
 * attribute. Marks are set and read directly through Linux calls, so the tool's work is judged
 * independently of its own output. Both tests clear the shared folder first and so do not depend
 * on each other's leftovers.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/xattr.h>

// /usr/bin/xattr -d in a simulated Mac: the attribute goes from files and, with -r, from a whole
// folder; links are not followed; an absent attribute is no error.
namespace {

const QString folder = QStringLiteral("/private/tmp/xattr-test");

// Flag 0 creates the attribute or replaces an existing one; the "l" variant acts on a link itself.
bool mark(const QString &path)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), "user.com.apple.quarantine", "0081;1", 6, 0) == 0;
}

// False also for a path that does not exist, since the call then returns -1 too.
bool marked(const QString &path)
{
    return ::lgetxattr(QFile::encodeName(path).constData(), "user.com.apple.quarantine", nullptr, 0) >= 0;
}

// Returns after the tool ends or 30 seconds pass; the caller takes ownership, here through
// unique_ptr.
QProcess *run(const QStringList &args)
{
    auto *process = new QProcess;
    process->start("/usr/bin/xattr", args);
    process->waitForFinished(30000);
    return process;
}

} // namespace

class XattrSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row runs the test below once, covering both orders of the joined flags and the separate
    // form.
    void removesWithoutFollowingLinks_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("-dr") << QStringList{"-dr"};
        QTest::newRow("-rd") << QStringList{"-rd"};
        QTest::newRow("-d -r") << QStringList{"-d", "-r"};
    }

    void removesWithoutFollowingLinks()
    {
        QFETCH(QStringList, flags);
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder + "/App.app/Contents/MacOS"));
        // Lies beside the test folder, so clearing that folder does not remove it and the test
        // deletes it itself.
        const QString outside = "/private/tmp/xattr-outside";
        QFile(outside).open(QIODevice::WriteOnly);
        QFile(folder + "/App.app/Contents/MacOS/App").open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(outside, folder + "/App.app/Contents/link"));
        for (const QString &path : {folder + "/App.app", folder + "/App.app/Contents/MacOS/App", outside})
            QVERIFY(mark(path));
        std::unique_ptr<QProcess> p(run(flags + QStringList{"com.apple.quarantine", folder + "/App.app"}));
        QCOMPARE(p->exitCode(), 0);
        QVERIFY(!marked(folder + "/App.app"));
        QVERIFY(!marked(folder + "/App.app/Contents/MacOS/App"));
        QVERIFY(marked(outside)); // behind a link
        // Again: nothing left to remove is no error.
        p.reset(run(flags + QStringList{"com.apple.quarantine", folder + "/App.app"}));
        QCOMPARE(p->exitCode(), 0);
        QFile::remove(outside);
    }

    void withoutRecursionAndErrors()
    {
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder + "/Top/inner"));
        QVERIFY(mark(folder + "/Top") && mark(folder + "/Top/inner"));
        std::unique_ptr<QProcess> p(run({"-d", "com.apple.quarantine", folder + "/Top"}));
        QCOMPARE(p->exitCode(), 0);
        QVERIFY(!marked(folder + "/Top"));
        // Without -r only the named folder changes; the one inside keeps its mark.
        QVERIFY(marked(folder + "/Top/inner"));
        p.reset(run({"-d", "com.apple.quarantine", folder + "/missing"}));
        QCOMPARE(p->exitCode(), 1);
        QVERIFY(p->readAllStandardError().contains("No such file"));
        p.reset(run({"-c", folder}));
        QCOMPARE(p->exitCode(), 1);
        QVERIFY(p->readAllStandardError().contains("not understood"));
    }
};

// Supplies a main with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(XattrSimTest)
#include "XattrSimTest.moc"
