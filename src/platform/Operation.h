#pragma once

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// One long operation of a service (a scan, a measurement, a removal), run the same way by every
// service. The service holds one Operation per operation, as a member:
//
//   Operation m_search{"large-file search", [this](bool busy) { m_isScanningFiles.set(busy); }};
//
//   QCoro::Task<> Service::search()
//   {
//       const Operation::Run run = m_search.start();
//       if (!run)
//           co_return; // ReturnsAtOnce, and a run is going
//       auto work = QtConcurrent::run([cancel = run.cancelFlag()] { return Scanner::find(*cancel); });
//       auto found = co_await work;
//       if (run.stopped())
//           co_return; // the service is gone, or the run was cancelled
//       publish(std::move(found));
//   }
//
//   void Service::startSearch() { m_search.launch(search()); } // the Q_INVOKABLE entry
//
// - Busy: the flag turns true when a run starts and false when the last running one ends, so runs
//   that overlap keep it set until all have ended. The Run clears it on every way out of the
//   coroutine, a thrown exception included.
// - A second start while a run is going runs beside it (RunsBeside; the run that finishes last
//   leaves its results) or is refused with an empty Run (ReturnsAtOnce).
// - cancel() sets the cancel flag of every run going now; runs started later are not affected.
//   Workers read the flag between entries (FileWalk::Options::cancel) and give up early.
// - The service going away destroys its Operation, which cancels every run: stopped() is then
//   true after the co_await, in place of a QPointer check, and nothing touches the service.
// - launch() starts a coroutine and forgets it; an exception that ends it is logged.
// Main thread only; the cancel flag may be read on any thread.
class Operation
{
    struct State;

public:
    enum class SecondStart { RunsBeside, ReturnsAtOnce };

    // True once the run is cancelled or its service is gone; shared with the workers.
    using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

    // One run of the operation, from start() to the end of the coroutine that holds it.
    class Run
    {
    public:
        Run() = default;
        Run(Run &&other) noexcept = default;
        Run &operator=(Run &&) = delete;
        ~Run();

        // False for a start that was refused.
        explicit operator bool() const { return bool(m_state); }
        // The run should end without publishing anything: cancelled, its service gone, or refused.
        bool stopped() const { return !m_cancel || m_cancel->load(); }
        CancelFlag cancelFlag() const { return m_cancel; }
        // Ends the run before its coroutine does, so that the busy flag clears before what the
        // run publishes last (a done flag). stopped() is true afterwards.
        void end();

    private:
        friend class Operation;
        Run(std::shared_ptr<State> state, std::shared_ptr<std::atomic<bool>> cancel);

        std::shared_ptr<State> m_state;
        std::shared_ptr<std::atomic<bool>> m_cancel;
    };

    // `publishBusy` writes the service's busy flag; it is not called once the Operation is gone.
    Operation(QString name, std::function<void(bool)> publishBusy, SecondStart secondStart = SecondStart::RunsBeside);
    ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    [[nodiscard]] Run start();
    bool isBusy() const;
    void cancel();
    void launch(QCoro::Task<> task) const;

private:
    std::shared_ptr<State> m_state;
};
