/*
 * Runs the xattr and open tools as child processes and judges them by exit code, error output and
 * the state they leave behind. The attribute tests build a small tree, mark entries through Linux
 * extended attributes, run the tool and read the marks back. The launch test builds a bundle, then
 * follows the new event log line to the running process. Both test classes start their tools
 * through the same helper, and main merges their results into one exit code.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/xattr.h>

// The stand-ins the program's own update uses, in a simulated Mac. /usr/bin/xattr -d: the attribute goes from files
// and, with -r, from a whole folder; links are not followed; an absent attribute is no error.
namespace {

const QString folder = QStringLiteral("/private/tmp/xattr-test");

// Sets the attribute on the path itself, not on a link's target. Linux keeps such attributes under
// the "user." prefix, while the tool is given the name without it. The size 6 counts the
// characters of "0081;1" without the terminating null.
bool mark(const QString &path)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), "user.com.apple.quarantine", "0081;1", 6, 0) == 0;
}

// Asks only for the value's size: a null buffer of length 0 yields 6 for a marked file and -1 when
// the attribute or the path is absent.
bool marked(const QString &path)
{
    return ::lgetxattr(QFile::encodeName(path).constData(), "user.com.apple.quarantine", nullptr, 0) >= 0;
}

// Blocks for up to 30 seconds, so callers can read exit code and output straight away. The caller
// owns the returned process. Arguments go as a list without a shell, so quotes and "$" need no
// escaping.
QProcess *run(const QStringList &args, const QString &tool = QStringLiteral("/usr/bin/xattr"))
{
    auto *process = new QProcess;
    process->start(tool, args);
    process->waitForFinished(30000);
    return process;
}

} // namespace

class XattrSimTest : public QObject
{
    Q_OBJECT

private slots:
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
        const QString outside = "/private/tmp/xattr-outside";
        QFile(outside).open(QIODevice::WriteOnly);
        QFile(folder + "/App.app/Contents/MacOS/App").open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(outside, folder + "/App.app/Contents/link"));
        // Contents and MacOS stay unmarked, so the recursive run also meets folders without the
        // attribute and must still exit with 0.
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
        QVERIFY(marked(folder + "/Top/inner"));
        // A missing path gives 1, unlike a missing attribute, which gives 0.
        p.reset(run({"-d", "com.apple.quarantine", folder + "/missing"}));
        QCOMPARE(p->exitCode(), 1);
        QVERIFY(p->readAllStandardError().contains("No such file"));
        p.reset(run({"-c", folder}));
        QCOMPARE(p->exitCode(), 1);
        QVERIFY(p->readAllStandardError().contains("not understood"));
    }
};

// /usr/bin/open X.app launches the bundle's executable and says so in the events log; a bundle
// path with quotes or "$(…)" reaches it unchanged.
class OpenLaunchSimTest : public QObject
{
    Q_OBJECT

private slots:
    void launchesTheBundle()
    {
        const QString bundle = QStringLiteral("/Users/anna/Applications/Odd \"$(touch x)\".app");
        QVERIFY(QDir().mkpath(bundle + "/Contents/MacOS"));
        // The copy is named Odd so that the process can later be told apart from Notes by its
        // path.
        QVERIFY(QFile::copy("/Applications/Notes.app/Contents/MacOS/Notes", bundle + "/Contents/MacOS/Odd"));
        QFile info(bundle + "/Contents/Info.plist");
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
            "<string>com.example.odd</string><key>CFBundleExecutable</key><string>Odd</string></dict></plist>\n");
        // Closing flushes the plist, which another process has to read next.
        info.close();
        QFile events("/private/var/macsim/events.log");
        QVERIFY(events.open(QIODevice::ReadOnly));
        // The log must already exist. Remembering its size keeps launches logged by earlier runs
        // out of the search.
        const qint64 before = events.size();
        std::unique_ptr<QProcess> p(run({bundle}, QStringLiteral("/usr/bin/open")));
        QCOMPARE(p->exitCode(), 0);
        events.seek(before);
        QList<QByteArray> fields;
        for (const QByteArray &line : events.readAll().split('\n')) {
            if (line.contains("\topen\tlaunch\t"))
                fields = line.split('\t');
        }
        // Field 0 is not compared, fields 1 to 4 are checked below, and field 5 is the process id.
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.mid(1, 4), (QList<QByteArray>{"open", "launch", "com.example.odd", bundle.toUtf8()}));
        const QString exe = QFile::symLinkTarget("/proc/" + QString::fromUtf8(fields[5]) + "/exe");
        QCOMPARE(exe, bundle + "/Contents/MacOS/Odd");
        QVERIFY(!QFile::exists("/Users/anna/x"));
        ::kill(fields[5].toInt(), SIGTERM);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    XattrSimTest xattr;
    OpenLaunchSimTest open;
    // The bitwise operator runs both classes even if one fails; "||" would skip the second.
    // Failure counts 1 and 2 give 3, and 0 means both passed.
    return QTest::qExec(&xattr, argc, argv) | QTest::qExec(&open, argc, argv);
}

#include "StandInsSimTest.moc"
