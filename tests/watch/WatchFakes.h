/*
 * Stands in for time and the operating system so that the watcher's tests run without waiting.
 * FakeClock queues delayed and repeating steps and runs them when a test advances it. FakeHost
 * answers from a State it shares with the test, which sets the behaviour beforehand and reads the
 * recorded probes, requests and kills afterwards. Gate suspends a probe until its signal, and
 * FakePin counts the kills sent through a process handle.
 */
#pragma once

#include "SystemWatcher.h"
#include "TopNoticePresenter.h"
#include "WatchClock.h"

#include <QCoroSignal>
#include <QHash>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <utility>

// A clock that stands still until a test moves it; delayed steps run when their time has come.
class FakeClock : public WatchClock
{
public:
    double time = 1'700'000'000;

    struct Step {
        double due;
        // Turns null when the context is destroyed, and advance then skips the call.
        QPointer<QObject> context;
        std::function<void()> step;
        std::chrono::milliseconds interval{0}; // repeating when above 0
    };
    QList<Step> steps;

    double now() const override { return time; }
    void after(std::chrono::milliseconds delay, QObject *context, std::function<void()> step) override
    {
        steps.append({time + delay.count() / 1000.0, context, std::move(step)});
    }
    void every(std::chrono::milliseconds interval, QObject *context, std::function<void()> step) override
    {
        // The first run comes one interval from now, not at once.
        steps.append({time + interval.count() / 1000.0, context, std::move(step), interval});
    }

    QList<std::chrono::milliseconds> intervals() const
    {
        QList<std::chrono::milliseconds> found;
        for (const Step &s : steps) {
            if (s.interval.count() > 0)
                found.append(s.interval);
        }
        return found;
    }

    // Moves the clock on by `seconds`, running every step that falls due on the way, in order.
    void advance(double seconds)
    {
        const double end = time + seconds;
        for (;;) {
            // Searched anew each round, because a step may queue others that are due before the
            // end. Of equal times the earliest in the list is taken.
            auto next = std::min_element(steps.begin(), steps.end(),
                                         [](const Step &a, const Step &b) { return a.due < b.due; });
            if (next == steps.end() || next->due > end)
                break;
            // Set before the step runs, so delays it queues count from its due time: a step due at
            // 1.5 that asks for another 1.5 lands at 3.0, even within one advance(3).
            time = next->due;
            // A copy, since the step may append to the list and leave the iterator invalid. The
            // entry is moved on or erased before the call, so a step that queues others can't
            // disturb it.
            Step step = *next;
            if (step.interval.count() > 0)
                next->due += step.interval.count() / 1000.0;
            else
                steps.erase(next);
            if (step.context)
                step.step();
        }
        time = end;
    }
};

// Releases probes that a test holds back.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

class FakePin : public PinnedProcess
{
public:
    struct State {
        bool exists = true;
        int kills = 0;
    };
    explicit FakePin(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {}
    bool exists() const override { return m_state->exists; }
    bool kill() override
    {
        // Counted even when the process is gone, so a count of 0 proves that kill was not called
        // on a plain or killing pin.
        ++m_state->kills;
        return m_state->exists;
    }

private:
    std::shared_ptr<State> m_state;
};

// The system as a test sets it up.
class FakeHost : public WatcherHost
{
public:
    struct State {
        bool appStore = false;
        qint64 free = 100'000'000'000;
        int freeReads = 0;
        QList<RunningApplication> apps;
        bool trusted = true;
        // Answers per pid, taken one per probe; Unknown when none are left.
        QHash<qint32, QList<Answer>> answers;
        QList<qint32> probed;
        QSet<qint32> terminated;
        // What happens to a pid on each request.
        QSet<qint32> quitsOnTerminate;
        QSet<qint32> forceRefused;
        QSet<qint32> diesOnForce;
        QSet<qint32> diesOnKill;
        QList<QString> requests;
        // One state for all pins this host hands out, so a test can read the kills after a pin is
        // destroyed.
        std::shared_ptr<FakePin::State> pin = std::make_shared<FakePin::State>();
        bool pinOpens = true;
        int windowShows = 0;
        int forceQuitWindows = 0;
        Gate *gate = nullptr;
        // Ends during its probe.
        QSet<qint32> endsWhileProbed;
        // The list of running applications fails once.
        bool applicationsThrow = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    bool isAppStore() const override { return state->appStore; }
    qint64 freeBytes() override
    {
        ++state->freeReads;
        return state->free;
    }
    QCoro::Task<QList<RunningApplication>> applications() override
    {
        // Throws once and clears the flag. Inside a coroutine the exception reaches the caller at
        // its co_await.
        if (std::exchange(state->applicationsThrow, false))
            throw std::runtime_error("no process list");
        // A copy: g++ 12 moves from a member named in co_return.
        const QList<RunningApplication> apps = state->apps;
        co_return apps;
    }
    qint32 ownPid() const override { return 1; }
    bool trusted() override { return state->trusted; }
    QCoro::Task<Answer> probe(RunningApplication application, float) override
    {
        // Held by the coroutine itself, so the state outlives a host destroyed while the probe
        // waits at the gate.
        auto s = state;
        // Noted before the wait: a held probe already counts as asked.
        s->probed.append(application.pid);
        if (s->gate)
            co_await qCoro(s->gate, &Gate::opened);
        if (s->endsWhileProbed.contains(application.pid))
            s->terminated.insert(application.pid);
        // Looked up after the wait, as the hash may change meanwhile and a reference taken earlier
        // could dangle.
        auto &queue = s->answers[application.pid];
        co_return queue.isEmpty() ? Answer::Unknown : queue.takeFirst();
    }
    bool isTerminated(const RunningApplication &app) override { return state->terminated.contains(app.pid); }
    bool terminate(const RunningApplication &app) override
    {
        state->requests.append(QStringLiteral("terminate"));
        if (state->quitsOnTerminate.contains(app.pid))
            state->terminated.insert(app.pid);
        // True means the request went out, not that the application quits.
        return true;
    }
    bool forceTerminate(const RunningApplication &app) override
    {
        state->requests.append(QStringLiteral("force"));
        if (state->forceRefused.contains(app.pid))
            return false;
        if (state->diesOnForce.contains(app.pid))
            state->terminated.insert(app.pid);
        return true;
    }
    std::unique_ptr<PinnedProcess> pin(const RunningApplication &app) override
    {
        if (!state->pinOpens || state->terminated.contains(app.pid))
            return nullptr;
        // A kill through the pin ends the process when the test says so.
        auto pinState = state->pin;
        if (state->diesOnKill.contains(app.pid)) {
            auto s = state;
            const qint32 pid = app.pid;
            return std::make_unique<KillingPin>(pinState, [s, pid] {
                s->terminated.insert(pid);
                s->pin->exists = false;
            });
        }
        return std::make_unique<FakePin>(pinState);
    }
    void showMainWindow() override { ++state->windowShows; }
    void openForceQuitWindow() override { ++state->forceQuitWindows; }

private:
    class KillingPin : public FakePin
    {
    public:
        KillingPin(std::shared_ptr<FakePin::State> state, std::function<void()> onKill)
            : FakePin(std::move(state)),
              m_onKill(std::move(onKill))
        {}
        bool kill() override
        {
            // Sent first: the callback sets exists to false, and the other order would report the
            // kill as failed.
            const bool sent = FakePin::kill();
            m_onKill();
            return sent;
        }

    private:
        std::function<void()> m_onKill;
    };
};

// Process id and start ticks together tell processes apart, so a test reuses an id with other
// ticks for a new process. The bundle identifier follows the id: 7 gives com.example.7.
inline RunningApplication app(qint32 pid, const QString &name = QStringLiteral("Rechner"), quint64 startTicks = 100)
{
    RunningApplication a;
    a.pid = pid;
    a.startTicks = startTicks;
    a.localizedName = name;
    a.bundleIdentifier = QStringLiteral("com.example.") + QString::number(pid);
    a.finishedLaunching = true;
    return a;
}
