#include "Shell.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>
#include <vector>

using Shell::Result;

namespace {

const QString sh = QStringLiteral("/bin/sh");

Result runShell(const QString &script, double timeout = 90)
{
    return QCoro::waitFor(Shell::run(sh, {QStringLiteral("-c"), script}, timeout));
}

// The limit for a child that must first start and write a line: on a busy machine a shell can
// take longer than a fraction of a second to get that far.
double limit() { return TestTime::scaled(1000) / 1000.0; }

} // namespace

class ShellTest : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    QString argsTool; // prints its argument count, then each argument in brackets

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        argsTool = scratch.filePath(QStringLiteral("args-tool"));
        QFile tool(argsTool);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\necho $#\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
        tool.close();
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("exited");

        QTest::newRow("both streams, no trimming") << "printf '  out \\n\\n'; printf 'err\\n' >&2" << 0 << "  out \n\n"
                                                   << "err\n"
                                                   << true;
        QTest::newRow("exit status passed through") << "echo partial; exit 3" << 3 << "partial\n"
                                                    << "" << true;
        QTest::newRow("exit 15 by itself") << "exit 15" << 15 << ""
                                           << "" << true;
        QTest::newRow("killed by SIGKILL") << "kill -KILL $$" << 9 << ""
                                           << "" << false;
        QTest::newRow("killed by SIGUSR1") << "kill -USR1 $$" << 10 << ""
                                           << "" << false;
        QTest::newRow("SIGTERM before the limit") << "kill -TERM $$" << 15 << ""
                                                  << "" << false;
        // One U+FFFD for each ill-formed part: a stray byte, a truncated sequence, an overlong
        // form (two bytes that can start nothing), a surrogate; the byte order mark is kept.
        QTest::newRow("invalid UTF-8 repaired")
            << "printf '\\357\\273\\277a\\377b\\342\\202c\\300\\257d\\355\\240\\200\\n'; printf '\\342\\202' >&2" << 0
            << QChar(0xFEFF) + QString::fromUtf16(u"a\uFFFDb\uFFFDc\uFFFD\uFFFDd\uFFFD\uFFFD\uFFFD\n")
            << QString(QChar::ReplacementCharacter) << true;
        QTest::newRow("valid UTF-8 kept")
            << "printf 'Grüße – ✓ 𝄞'" << 0 << QString::fromUtf8("Grüße – ✓ 𝄞") << "" << true;
    }

    void outcomes()
    {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(bool, exited);

        const Result result = runShell(script);
        QCOMPARE(result.status, status);
        QCOMPARE(result.out, out);
        QCOMPARE(result.err, err);
        // "exit 15" and death by SIGTERM share a status; only this tells them apart.
        QCOMPARE(result.exited, exited);
    }

    // Far more than a pipe holds, on both streams, standard error first: reading one stream to
    // its end before the other would stall the child. Three-byte characters straddle every read.
    void largeOutputOnBothPipes()
    {
        const Result result = runShell(QStringLiteral("yes ö | head -c 1500000 >&2; yes ä | head -c 1500000; exit 4"));
        QCOMPARE(result.status, 4);
        QCOMPARE(result.out.size(), 1000000);
        QCOMPARE(result.err.size(), 1000000);
        QCOMPARE(result.out, QString::fromUtf8("ä\n").repeated(500000));
        QCOMPARE(result.err, QString::fromUtf8("ö\n").repeated(500000));
    }

    // A tool that floods a stream is ended at the cap as at the time limit; what it wrote up to the
    // cap comes back, and the error names the cap. Exactly the cap is still a normal end.
    void outputPastTheCapEndsTheTool_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stream");
        const QString cap = QString::number(Shell::outputCap);
        QTest::newRow("standard output floods") << "yes" << 15 << "standard output";
        QTest::newRow("ignores SIGTERM and SIGPIPE") << "trap '' TERM PIPE; yes; sleep 30" << 15 << "standard output";
        QTest::newRow("standard error floods") << "echo before >&2; yes >&2" << 15 << "standard error";
        QTest::newRow("exactly the cap") << "yes | head -c " + cap << 0 << QString();
    }

    void outputPastTheCapEndsTheTool()
    {
        QFETCH(QString, script);
        QFETCH(QString, stream);
        const Result result = runShell(script);
        QTEST(result.status, "status");
        QCOMPARE(result.exited, stream.isEmpty());
        const QString &flooded = stream == QLatin1String("standard error") ? result.err : result.out;
        if (stream.isEmpty()) {
            QCOMPARE(result.out.size(), Shell::outputCap);
            QCOMPARE(result.err, QString());
            return;
        }
        QVERIFY(flooded.startsWith(stream == QLatin1String("standard error") ? QStringLiteral("before\ny\n")
                                                                             : QStringLiteral("y\ny\n")));
        const QString note = QStringLiteral("/bin/sh: %1 passed 64 MiB; the tool was ended\n").arg(stream);
        QVERIFY2(result.err.endsWith(note), qPrintable(result.err.right(200)));
        if (stream == QLatin1String("standard output"))
            QCOMPARE(result.out.size(), Shell::outputCap);
        else
            QCOMPARE(result.err.size(), Shell::outputCap + 1 + note.size()); // the cap cut a line: a line end first
    }

    void argumentsPassedOneByOne_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");

        QTest::newRow("none") << QStringList{} << "0\n";
        QTest::newRow("no shell in between")
            << QStringList{"", "two words", "'quoted'", "$HOME", "*", "a\"b;c", "ä€", "-e"}
            << QString::fromUtf8("8\n[]\n[two words]\n['quoted']\n[$HOME]\n[*]\n[a\"b;c]\n[ä€]\n[-e]\n");
    }

    void argumentsPassedOneByOne()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);

        const Result result = QCoro::waitFor(Shell::run(argsTool, args));
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, out);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("path");

        QTest::newRow("missing") << "/nonexistent/clearnook-no-such-tool";
        QTest::newRow("empty path") << "";
        QTest::newRow("a folder") << scratch.path();
        QTest::newRow("not executable") << [this] {
            const QString path = scratch.filePath(QStringLiteral("plain"));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("#!/bin/sh\necho never\n");
            return path;
        }();
    }

    // The tool never starts: -1 at once with a description, no waiting for the limit.
    void startFailures()
    {
        QFETCH(QString, path);

        QElapsedTimer clock;
        clock.start();
        const Result result = QCoro::waitFor(Shell::run(path, {QStringLiteral("x")}, 30));
        QCOMPARE(result.status, -1);
        QVERIFY(!result.exited);
        QCOMPARE(result.out, QString());
        QVERIFY(!result.err.isEmpty());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void timeLimit_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("out");

        QTest::newRow("sleeps past the limit") << "echo partial; sleep 30"
                                               << "partial\n";
        QTest::newRow("ignores SIGTERM") << "trap '' TERM; echo stubborn; sleep 30; echo survived"
                                         << "stubborn\n";
        QTest::newRow("exits 0 on SIGTERM") << "trap 'exit 0' TERM; while :; do sleep 0.05; done"
                                            << "";
    }

    // Whatever the child does about SIGTERM, the limit ends it and its group, and reports 15.
    void timeLimit()
    {
        QFETCH(QString, script);
        QFETCH(QString, out);

        QElapsedTimer clock;
        clock.start();
        const Result result = runShell(script, limit());
        QCOMPARE(result.status, 15);
        QVERIFY(!result.exited);
        QCOMPARE(result.out, out);
        QVERIFY2(clock.elapsed() >= limit() * 1000 - 50, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < 25000, qPrintable(QString::number(clock.elapsed())));
    }

    // The limit ends the child's whole group: a grandchild that ignores SIGTERM and holds the
    // pipe is killed too, and the call returns.
    void limitEndsTheGroup()
    {
        QElapsedTimer clock;
        clock.start();
        const Result result = runShell(QStringLiteral("(trap '' TERM; exec sleep 30) & echo $!; sleep 30"), limit());
        QVERIFY2(clock.elapsed() < 25000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(result.status, 15);
        const QString grandchild = result.out.trimmed();
        QVERIFY(grandchild.toInt() > 0);
        // Gone, or a zombie waiting for its new parent to reap it.
        const auto running = [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(grandchild));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const char state = line.mid(line.lastIndexOf(')') + 2, 1).at(0);
            return state != 'Z' && state != 'X';
        };
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 5000);
    }

    // A child that ended normally but left a process holding its output: the call returns with
    // the child's own status and output, and the process it left is none of the runner's business.
    void leftoverHoldingThePipe()
    {
        QElapsedTimer clock;
        clock.start();
        const Result result = runShell(QStringLiteral("sleep 30 & echo $!"));
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(result.status, 0);
        const pid_t leftover = result.out.trimmed().toInt();
        QVERIFY(leftover > 0);
        QCOMPARE(::kill(leftover, 0), 0);
        ::kill(leftover, SIGKILL);
    }

    // Only standard input, output and error reach the child; not even a descriptor opened
    // without close-on-exec.
    void inheritsOnlyStandardDescriptors()
    {
        const int open = ::open("/dev/null", O_RDONLY);
        QVERIFY(open > 2);
        const Result result = runShell(
            QStringLiteral("for fd in 0 1 2 %1; do [ -e /proc/self/fd/$fd ] && printf '%s ' $fd; done").arg(open));
        ::close(open);
        QCOMPARE(result.out, QStringLiteral("0 1 2 "));
    }

    void inheritsEnvironmentAndDirectory()
    {
        const QString before = QDir::currentPath();
        qputenv("CLEARNOOK_SHELL_PROBE", "Wert ä");
        QVERIFY(QDir::setCurrent(scratch.path()));
        const Result result = runShell(QStringLiteral("printf '%s|' \"$CLEARNOOK_SHELL_PROBE\"; pwd -P"));
        QDir::setCurrent(before);
        qunsetenv("CLEARNOOK_SHELL_PROBE");
        QCOMPARE(result.out, QString::fromUtf8("Wert ä|") + QDir(scratch.path()).canonicalPath() + QLatin1Char('\n'));
    }

    void osascript()
    {
        QCOMPARE(Shell::osascriptArguments(QStringLiteral("on run argv\nreturn item 2 of argv\nend run"),
                                           {QStringLiteral("eins"), QStringLiteral("zwei drei")}),
                 (QStringList{"-e", "on run argv\nreturn item 2 of argv\nend run", "eins", "zwei drei"}));
        QCOMPARE(Shell::osascriptArguments(QStringLiteral("return 1"), {}), (QStringList{"-e", "return 1"}));

        // The host has no osascript: the call is a start failure naming the tool.
        if (QFile::exists(QStringLiteral("/usr/bin/osascript")))
            QSKIP("this machine has /usr/bin/osascript");
        const Result result = QCoro::waitFor(Shell::osascript(QStringLiteral("return 1"), {QStringLiteral("a")}, 5));
        QCOMPARE(result.status, -1);
        QVERIFY(result.err.contains(QStringLiteral("/usr/bin/osascript")));
    }

    // Many calls at once, some with more output than a pipe holds, from coroutines on this
    // thread and from plain threads: each gets exactly its own child's results.
    void concurrentCalls()
    {
        const auto script = [](int i) {
            return QStringLiteral("sleep 0.2; printf 'call-%1'; yes %1 | head -c %2 >&2; exit %3")
                .arg(i)
                .arg(i % 3 == 0 ? 200000 : 10)
                .arg(i % 7);
        };
        const auto check = [](int i, const Result &result) {
            const qsizetype errSize = i % 3 == 0 ? 200000 : 10;
            const QString line = QString::number(i) + QLatin1Char('\n');
            const QString err = line.repeated(errSize / line.size() + 1).left(errSize);
            return result.status == i % 7 && result.out == QStringLiteral("call-%1").arg(i) && result.err == err;
        };

        const auto together = [&]() -> QCoro::Task<QList<Result>> {
            std::vector<QCoro::Task<Result>> tasks;
            for (int i = 0; i < 16; ++i)
                tasks.push_back(Shell::run(sh, {QStringLiteral("-c"), script(i)}));
            QList<Result> results;
            for (auto &task : tasks)
                results.append(co_await std::move(task));
            co_return results;
        };
        const QList<Result> results = QCoro::waitFor(together());
        for (int i = 0; i < 16; ++i)
            QVERIFY2(check(i, results[i]), qPrintable(QString::number(i)));

        std::vector<Result> fromThreads(16);
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&, i] {
                fromThreads[size_t(i)] = Shell::runBlocking(sh, {QStringLiteral("-c"), script(i)});
            });
        for (std::thread &thread : threads)
            thread.join();
        for (int i = 0; i < 16; ++i)
            QVERIFY2(check(i, fromThreads[size_t(i)]), qPrintable(QString::number(i)));
    }
};

QTEST_GUILESS_MAIN(ShellTest)
#include "ShellTest.moc"
