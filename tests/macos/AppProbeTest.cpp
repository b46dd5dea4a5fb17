#include "Accessibility.h"
#include "AppleScript.h"
#include "LoginItems.h"
#include "PropertyList.h"
#include "RunningApplications.h"
#include "Simulation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Writes the stand-in application into <name>.app with this bundle identifier.
QString makeApp(const QString &folder, const QString &name, const QString &identifier)
{
    // Gives back the path of the executable inside the bundle, ready for QProcess, not the path of
    // the bundle. Info.plist is written with the identifier because the tests look the process up
    // by it.
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    PropertyList::writeFile(
        bundle + QStringLiteral("/Contents/Info.plist"),
        QVariantMap{{QStringLiteral("CFBundleIdentifier"), identifier}, {QStringLiteral("CFBundleExecutable"), name}},
        PropertyList::Format::Xml);
    QFile::copy(QStringLiteral(MACSIM_APP), bundle + QStringLiteral("/Contents/MacOS/") + name);
    return bundle + QStringLiteral("/Contents/MacOS/") + name;
}

void setState(const QString &facility, const QString &key, const QString &value)
{
    // Null and empty differ here: a null value deletes the state file, which brings back the
    // default, while an empty one would be written. The data rows use QString() for "no state".
    if (value.isNull())
        QFile::remove(Simulation::statePath(facility, key));
    else
        QCOMPARE(Simulation::setState(facility, key, value), QString());
}

QByteArray events()
{
    QFile file(Simulation::eventsPath());
    // A log that does not exist yet reads as empty, so a comparison of before and after also works
    // when nothing has been logged.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An accessibility server that answers what a test gives it, under an id no process can have.
class FakeServer
{
public:
    // Linux process ids stay below 2^22 = 4194304, and this number still fits a signed 32-bit
    // integer.
    static constexpr qint32 pid = 2'000'000'000;

    explicit FakeServer(QByteArray reply, int delayMs = 0)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The name goes in after the first byte of sun_path, which stays NUL and makes this an
        // abstract Linux socket with no file to remove afterwards.
        const QByteArray name = "macsim-ax/" + QByteArray::number(pid);
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        // The length ends exactly at the name, since in an abstract address trailing zero bytes
        // would belong to the name and clients would not find it. The name has 10 + 10 = 20 bytes
        // here, so the length is offsetof + 1 + 20.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 && ::listen(m_fd, 4) == 0;
        // Started last, when the socket is already listening, and serving a single connection. The
        // reply is captured by value, so it outlives the constructor's argument.
        m_thread = std::thread([this, reply, delayMs] {
            const int connection = ::accept(m_fd, nullptr, nullptr);
            if (connection < 0)
                return;
            char request[64];
            (void)!::recv(connection, request, sizeof request, 0);
            // A delay longer than the client's timeout means that the client may have hung up
            // already. MSG_NOSIGNAL on the send then turns the failure into an error code instead
            // of a SIGPIPE that would end the test process.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            (void)!::send(connection, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::close(connection);
        });
    }
    // The shutdown wakes a thread still waiting in accept because no client came; without it the
    // join would block for good.
    ~FakeServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        // Joined before the descriptor is closed, so the thread cannot end up using a number that
        // has been closed or given to another file.
        m_thread.join();
        ::close(m_fd);
    }
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
    std::thread m_thread;
};

} // namespace

// The stand-ins behind the watcher: the accessibility question, launching, quitting and
// killing through a process handle, the Force Quit window and the login item awaiting approval.
class AppProbeTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tree;
    QString m_executable;
    QProcess m_app;
    RunningApplication m_running;

    void startApp()
    {
        m_app.start(m_executable, {});
        QVERIFY(m_app.waitForStarted());
        // Ready once it answers on its socket.
        QTRY_VERIFY(Accessibility::copyRole(qint32(m_app.processId()), 1) != Accessibility::invalidElement);
        // Looked up once the socket answers. The listing kept in m_running carries the pid and
        // start ticks of this very launch, so it has to be taken anew for each start.
        const auto found = RunningApplications::withBundleIdentifier(QStringLiteral("test.calculator"));
        QCOMPARE(found.size(), 1);
        m_running = found.first();
    }

    void stopApp()
    {
        // One copyRole row leaves the process stopped by SIGSTOP, so it is continued before the
        // kill. Waiting for the end lets m_app be started again by the next test.
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGCONT);
            m_app.kill();
            m_app.waitForFinished();
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        // Set before the first launch, because the application inherits the environment of this
        // process and both sides must look at the same tree.
        qputenv("MACSIM_ROOT", m_tree.path().toUtf8());
        QDir().mkpath(m_tree.path() + QStringLiteral("/private/var/macsim/state"));
        m_executable = makeApp(m_tree.path(), QStringLiteral("Calculator"), QStringLiteral("test.calculator"));
    }

    void cleanup()
    {
        stopApp();
        for (const auto &[facility, key] :
             {std::pair{"ax", "test.calculator"}, {"quit", "test.calculator"}, {"launching", "test.calculator"}})
            setState(QString::fromLatin1(facility), QString::fromLatin1(key), QString());
    }

    // The answer to the role question follows the state, read per question.
    void copyRole_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("result");
        QTest::newRow("default") << QString() << false << Accessibility::success;
        QTest::newRow("answer") << "answer" << false << Accessibility::success;
        // The number in the state comes back unchanged as the result of the question.
        QTest::newRow("error") << "error -25211" << false << -25211;
        QTest::newRow("silent") << "silent" << false << Accessibility::cannotComplete;
        QTest::newRow("stopped") << QString() << true << Accessibility::cannotComplete;
        QTest::newRow("unknown word") << "grumpy" << false << Accessibility::success;
    }

    void copyRole()
    {
        QFETCH(QString, state);
        QFETCH(bool, stopped);
        QFETCH(int, result);
        startApp();
        setState(QStringLiteral("ax"), QStringLiteral("test.calculator"), state);
        if (stopped)
            ::kill(pid_t(m_app.processId()), SIGSTOP);
        // The question waits 0.3 s. A silent or stopped process does not answer within it, and
        // that gives cannotComplete rather than an endless wait.
        QCOMPARE(Accessibility::copyRole(m_running.pid, 0.3f), result);
    }

    // A process without an accessibility element, and a server that answers badly.
    void badAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("result");
        QTest::newRow("garbage") << QByteArray("hello\n") << 0 << Accessibility::failure;
        QTest::newRow("huge") << QByteArray(100'000, 'x') << 0 << Accessibility::failure;
        QTest::newRow("no line end") << QByteArray("AXApplication") << 0 << Accessibility::failure;
        QTest::newRow("error 0 is no success") << QByteArray("error 0\n") << 0 << Accessibility::failure;
        // A well-formed answer that comes 600 ms after the request, twice the time the question
        // waits, so lateness alone decides this row.
        QTest::newRow("late") << QByteArray("AXApplication\n") << 600 << Accessibility::cannotComplete;
    }

    void badAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, delayMs);
        QFETCH(int, result);
        // Asked before the server exists: with nobody listening the result is invalidElement,
        // which sets a missing server apart from one that answers badly.
        QCOMPARE(Accessibility::copyRole(FakeServer::pid, 0.3f), Accessibility::invalidElement);
        FakeServer server(reply, delayMs);
        QVERIFY(server.bound());
        QCOMPARE(Accessibility::copyRole(FakeServer::pid, 0.3f), result);
    }

    // A silent application ignores a quit request whatever quit/… says; "refused" refuses the
    // forced quit too; a handle on the process still ends it.
    void silentAndRefused()
    {
        startApp();
        setState(QStringLiteral("ax"), QStringLiteral("test.calculator"), QStringLiteral("silent"));
        setState(QStringLiteral("quit"), QStringLiteral("test.calculator"), QStringLiteral("quit"));
        // True tells that the request was delivered, not that the application quit; the next line
        // shows it still running 300 ms later.
        QVERIFY(RunningApplications::terminate(m_running));
        QVERIFY(!m_app.waitForFinished(300));
        setState(QStringLiteral("quit"), QStringLiteral("test.calculator"), QStringLiteral("refused"));
        QVERIFY(!RunningApplications::forceTerminate(m_running));
        auto handle = RunningApplications::ProcessHandle::open(m_running);
        QVERIFY(handle);
        QVERIFY(handle->exists());
        QVERIFY(handle->kill());
        // Waiting here also collects the exit status of the child. After that the open handle, the
        // listing and a fresh open must agree that the process is gone.
        QVERIFY(m_app.waitForFinished());
        QVERIFY(!handle->exists());
        QVERIFY(RunningApplications::isTerminated(m_running));
        QVERIFY(!RunningApplications::ProcessHandle::open(m_running));
    }

    // A handle is opened only on the very process that was listed.
    void handleRefusesAnotherProcess()
    {
        startApp();
        RunningApplication other = m_running;
        // Process ids are reused, so the start time is part of the identity. With the same pid and
        // a start one tick later, the listing already counts as another process.
        other.startTicks += 1;
        QVERIFY(!RunningApplications::ProcessHandle::open(other));
        QVERIFY(RunningApplications::ProcessHandle::open(m_running));
    }

    // launching/<id>: "never", or seconds after the launch.
    void launching_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("finished");
        QTest::newRow("missing") << QString() << true;
        QTest::newRow("never") << "never" << false;
        QTest::newRow("an hour") << "3600" << false;
        QTest::newRow("at once") << "0" << true;
        QTest::newRow("not a number") << "soon" << true;
    }

    void launching()
    {
        QFETCH(QString, state);
        QFETCH(bool, finished);
        startApp();
        setState(QStringLiteral("launching"), QStringLiteral("test.calculator"), state);
        // Listed again, because m_running was taken by startApp before the state was set and holds
        // the earlier answer.
        const auto found = RunningApplications::withBundleIdentifier(QStringLiteral("test.calculator"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().finishedLaunching, finished);
    }

    // The Force Quit window through System Events, and its refusal.
    void forceQuitWindow()
    {
        const QString source =
            QStringLiteral("tell application \"System Events\" to key code 53 using {command down, option down}");
        const auto script = AppleScript::make(source);
        QVERIFY(script);
        QVERIFY(!script->execute());
        QVERIFY(events().endsWith("\tsystem-events\tforce-quit-window\n"));

        // Denied after the script was made, so the refusal has to come from execute.
        setState(QStringLiteral("automation"), QStringLiteral("com.apple.systemevents"), QStringLiteral("denied"));
        const auto failure = script->execute();
        // Removed before the checks below: a failing check returns at once and would otherwise
        // leave the denial in place for the tests that follow.
        setState(QStringLiteral("automation"), QStringLiteral("com.apple.systemevents"), QString());
        QVERIFY(failure);
        QCOMPARE(failure->value(QStringLiteral("NSAppleScriptErrorNumber")).toInt(), -1743);
        // The same key without its modifiers is refused when the script is made, not when it runs.
        QVERIFY(!AppleScript::make(QStringLiteral("tell application \"System Events\" to key code 53")));
    }

    // A login item awaiting approval: registering succeeds without an effect and is not logged.
    void loginItemAwaitingApproval()
    {
        setState(QStringLiteral("login-items"), QStringLiteral("de.clearnook.Clearnook"),
                 QStringLiteral("requires-approval"));
        // Kept so that the comparison below shows that registering added no event.
        const QByteArray before = events();
        QCOMPARE(LoginItems::registerMainApp(), QString());
        QVERIFY(!LoginItems::isEnabled());
        QCOMPARE(events(), before);
        QCOMPARE(*Simulation::state(QStringLiteral("login-items"), QStringLiteral("de.clearnook.Clearnook")),
                 QStringLiteral("requires-approval"));
    }
};

// Runs the slots with a core application, without a display; initTestCase comes first and cleanup
// follows each test row.
QTEST_GUILESS_MAIN(AppProbeTest)
#include "AppProbeTest.moc"
