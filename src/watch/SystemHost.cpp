/*
 * Implements the watcher's view of the system by passing each request on to the platform helpers.
 * Listing applications and probing them can take long, so both run on worker threads and are
 * awaited as coroutines; the other calls run directly on the caller's thread. Each of the two jobs
 * has a one-thread pool, so probes run one after another and a slow probe does not delay a
 * listing.
 */
#include "SystemHost.h"

#include "Accessibility.h"
#include "AppleScript.h"
#include "Edition.h"
#include "MainWindow.h"
#include "StorageInfo.h"
#include "WatchLog.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// Owns the process handle, so the handle lives exactly as long as the object that pin() returned.
class Pinned : public PinnedProcess
{
public:
    explicit Pinned(RunningApplications::ProcessHandle handle)
        : m_handle(std::move(handle))
    {}
    bool exists() const override { return m_handle.exists(); }
    bool kill() override { return m_handle.kill(); }

private:
    RunningApplications::ProcessHandle m_handle;
};

class SystemHost : public WatcherHost
{
public:
    SystemHost()
    {
        // Threads of their own: a probe may block for seconds and must not hold up the shared pool.
        m_probes.setMaxThreadCount(1);
        m_listing.setMaxThreadCount(1);
    }

    bool isAppStore() const override { return Edition::isAppStore; }
    qint64 freeBytes() override { return StorageInfo::current().available; }

    QCoro::Task<QList<RunningApplication>> applications() override
    {
        auto listing = QtConcurrent::run(&m_listing, [] { return RunningApplications::all(); });
        co_return co_await listing;
    }

    qint32 ownPid() const override { return qint32(QCoreApplication::applicationPid()); }
    bool trusted() override { return Accessibility::isTrusted(); }

    QCoro::Task<Answer> probe(RunningApplication application, float timeoutSeconds) override
    {
        // The worker gets its own copy of the pid and refers to nothing in the coroutine's frame,
        // which may be gone before a slow probe returns.
        const qint32 pid = application.pid;
        auto question = QtConcurrent::run(
            &m_probes, [pid, timeoutSeconds] { return Accessibility::copyRole(pid, timeoutSeconds); });
        const int result = co_await question;
        if (result == Accessibility::success)
            co_return Answer::Answered;
        // Only cannotComplete counts as no answer. Any other error says nothing about whether the
        // application responds, so it becomes Unknown.
        co_return result == Accessibility::cannotComplete ? Answer::NoAnswer : Answer::Unknown;
    }

    bool isTerminated(const RunningApplication &application) override
    {
        return RunningApplications::isTerminated(application);
    }
    bool terminate(const RunningApplication &application) override
    {
        return RunningApplications::terminate(application);
    }
    bool forceTerminate(const RunningApplication &application) override
    {
        return RunningApplications::forceTerminate(application);
    }
    std::unique_ptr<PinnedProcess> pin(const RunningApplication &application) override
    {
        auto handle = RunningApplications::ProcessHandle::open(application);
        // A null result tells the caller that no handle could be opened for this application.
        if (!handle)
            return nullptr;
        return std::make_unique<Pinned>(std::move(*handle));
    }

    void showMainWindow() override { MainWindow::show(); }

    void openForceQuitWindow() override
    {
        const auto script = AppleScript::make(
            QStringLiteral("tell application \"System Events\" to key code 53 using {command down, option down}"));
        if (!script)
            return;
        // A failure is only logged, by its error number; the caller does not learn of it.
        if (const auto failure = script->execute())
            qCInfo(lcWatch) << "Force Quit window not opened:"
                            << failure->value(QStringLiteral("NSAppleScriptErrorNumber")).toInt();
    }

private:
    // A QThreadPool waits for its running work when destroyed, so destroying the host can block
    // until a probe or listing under way has returned.
    QThreadPool m_probes;
    QThreadPool m_listing;
};

} // namespace

std::unique_ptr<WatcherHost> makeSystemHost() { return std::make_unique<SystemHost>(); }
