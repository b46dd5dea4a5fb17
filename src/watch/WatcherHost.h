#pragma once

#include "RunningApplications.h"

#include <QCoroTask>
#include <QList>

#include <memory>

// A running application held by a handle of its own, so that a signal or an existence test never
// reaches another process that took over its id.
class PinnedProcess
{
public:
    virtual ~PinnedProcess() = default;
    virtual bool exists() const = 0;
    virtual bool kill() = 0;
};

// What the system watcher asks of the system; tests give their own.
class WatcherHost
{
public:
    enum class Answer { Answered, NoAnswer, Unknown };

    virtual ~WatcherHost() = default;

    virtual bool isAppStore() const = 0;
    // The home volume's free space for important use.
    virtual qint64 freeBytes() = 0;
    // The running applications of the user, read off the main thread.
    virtual QCoro::Task<QList<RunningApplication>> applications() = 0;
    virtual qint32 ownPid() const = 0;
    virtual bool trusted() = 0;
    // One accessibility question, bounded by `timeoutSeconds`, off the main thread.
    virtual QCoro::Task<Answer> probe(RunningApplication application, float timeoutSeconds) = 0;

    virtual bool isTerminated(const RunningApplication &application) = 0;
    virtual bool terminate(const RunningApplication &application) = 0;
    virtual bool forceTerminate(const RunningApplication &application) = 0;
    // Absent when the process has ended.
    virtual std::unique_ptr<PinnedProcess> pin(const RunningApplication &application) = 0;

    // Brings the main window to the front, making it anew if needed.
    virtual void showMainWindow() = 0;
    // Opens the system's window for forcing applications to quit.
    virtual void openForceQuitWindow() = 0;
};
