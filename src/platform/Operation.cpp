/*
 * Keeps count of the overlapping runs of one operation and turns that count into a busy flag. An
 * Operation and its Runs share one State, so a Run held by a suspended coroutine can still end
 * properly after the Operation is destroyed. start() adds a cancel flag to the State's list,
 * Run::end() takes it out, and the list going from empty to filled or back is what publishes busy.
 */
#include "Operation.h"

#include "PlatformLog.h"

#include <QUnhandledException>

#include <algorithm>
#include <exception>
#include <vector>

struct Operation::State {
    QString name;
    std::function<void(bool)> publishBusy; // emptied when the Operation goes
    SecondStart secondStart = SecondStart::RunsBeside;
    std::vector<std::shared_ptr<std::atomic<bool>>> running; // the cancel flags of the runs going now
};

Operation::Run::Run(std::shared_ptr<State> state, std::shared_ptr<std::atomic<bool>> cancel)
    : m_state(std::move(state)),
      m_cancel(std::move(cancel))
{}

Operation::Run::~Run() { end(); }

void Operation::Run::end()
{
    if (!m_state)
        return;
    // Moving the state out makes a second end(), such as the destructor's after an explicit call,
    // return at once; the local pointer keeps the State alive through the callback.
    const std::shared_ptr<State> state = std::move(m_state);
    // Compares pointers, not flag values, so just this run's entry goes.
    std::erase(state->running, m_cancel);
    m_cancel.reset();
    if (state->running.empty() && state->publishBusy)
        state->publishBusy(false);
}

Operation::Operation(QString name, std::function<void(bool)> publishBusy, SecondStart secondStart)
    : m_state(std::make_shared<State>(State{std::move(name), std::move(publishBusy), secondStart, {}}))
{}

Operation::~Operation()
{
    // Emptied before cancelling: runs that end later still reach the State but must not call into
    // the destroyed service.
    m_state->publishBusy = nullptr;
    cancel();
}

Operation::Run Operation::start()
{
    if (!m_state->running.empty() && m_state->secondStart == SecondStart::ReturnsAtOnce)
        return {};
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_state->running.push_back(cancel);
    // With two overlapping starts the size goes 1, then 2, so just the first publishes.
    if (m_state->running.size() == 1 && m_state->publishBusy)
        m_state->publishBusy(true);
    return Run(m_state, std::move(cancel));
}

bool Operation::isBusy() const { return !m_state->running.empty(); }

void Operation::cancel()
{
    for (const auto &flag : m_state->running)
        flag->store(true);
}

namespace {

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException &wrapped) {
        // QtConcurrent wraps what a worker threw when it is not a QException.
        if (wrapped.exception())
            return describe(wrapped.exception());
        return QStringLiteral("an unknown exception");
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("an exception that is not a std::exception");
    }
}

// Takes both arguments by value: they live in the coroutine frame, which may outlast the Operation
// that launched it.
QCoro::Task<> logged(QCoro::Task<> task, QString name)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(lcPlatform).noquote() << name << "ended by an exception:" << describe(failure);
}

} // namespace

void Operation::launch(QCoro::Task<> task) const { logged(std::move(task), m_state->name); }
