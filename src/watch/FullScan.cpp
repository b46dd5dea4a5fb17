/*
 * Runs all six checks as concurrent coroutines and turns their phases and figures into the rows
 * and subtitle that QML binds to. A run marks every step Running, starts one child per step,
 * awaits them all, then stores the end time. Changes to phases, figures or the stored time go
 * through redraw(), which rebuilds the rows from scratch and signals real differences. Phases held
 * in m_phases take precedence; once they are cleared, a row's phase is derived from the stored
 * time and the figures.
 */
#include "FullScan.h"

#include "Defaults.h"
#include "Router.h"
#include "WatchLog.h"

#include <QPointer>

#include <exception>
#include <vector>

namespace {

QString phaseName(FullScanText::Phase phase)
{
    switch (phase) {
    case FullScanText::Phase::Waiting:
        return QStringLiteral("waiting");
    case FullScanText::Phase::Running:
        return QStringLiteral("running");
    case FullScanText::Phase::Done:
        return QStringLiteral("done");
    }
    return {};
}

} // namespace

FullScan::FullScan(WatchActions &actions, WatchFigures &figures, QObject *parent)
    : QObject(parent),
      m_actions(actions),
      m_figures(figures)
{
    router = Router::shared();
    connect(&m_figures, &WatchFigures::changed, this, &FullScan::redraw);
    connect(Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(lastScanKey)) {
            emit lastScanChanged();
            redraw();
        }
    });
    // Fills the rows and subtitle now, since no change signal need arrive before QML first reads
    // them.
    redraw();
}

FullScan::~FullScan() = default;

double FullScan::lastScan() const
{
    bool ok = false;
    const double stored = Defaults::shared()->value(QLatin1String(lastScanKey), 0.0).toDouble(&ok);
    // A stored value that does not convert to a number counts as never scanned, just like 0.
    return ok ? FullScanText::validScanTime(stored) : 0.0;
}

QString FullScan::title() const { return FullScanText::headerTitle(lastScan()); }

QString FullScan::buttonText() const { return FullScanText::buttonText(lastScan()); }

bool FullScan::showsSteps() const { return m_isRunning || FullScanText::hasResults(lastScan(), figures()); }

FullScanText::Phase FullScan::phase(Step step) const
{
    return FullScanText::shownPhase(step, m_phases, lastScan(), figures());
}

void FullScan::redraw()
{
    const double stored = lastScan();
    const FullScanText::Figures &figures = this->figures();
    QVariantList steps;
    for (Step step : FullScanText::allSteps()) {
        const Phase shown = FullScanText::shownPhase(step, m_phases, stored, figures);
        // Each row has the same keys whatever its phase, so a waiting row carries empty texts
        // rather than missing ones.
        QVariantMap row{
            {QStringLiteral("step"), int(step)},
            {QStringLiteral("title"), FullScanText::title(step)},
            {QStringLiteral("destination"), int(FullScanText::destination(step))},
            {QStringLiteral("phase"), phaseName(shown)},
            {QStringLiteral("progress"), QString()},
            {QStringLiteral("result"), QString()},
            {QStringLiteral("ok"), false},
        };
        if (shown == Phase::Running)
            row[QStringLiteral("progress")] = FullScanText::progressText(step, figures);
        if (shown == Phase::Done) {
            const auto line = FullScanText::result(step, figures);
            row[QStringLiteral("result")] = line.text;
            row[QStringLiteral("ok")] = line.ok;
        }
        steps.append(row);
    }
    // figures can change without altering a row, and an unconditional signal would make QML
    // rebuild the list each time.
    if (steps != m_steps) {
        m_steps = steps;
        emit stepsChanged();
    }
    // Compared apart from the rows because its relative date can change while they stay the same.
    const QString subtitle = FullScanText::subtitle(m_isRunning, stored, m_actions.now());
    if (subtitle != m_subtitle) {
        m_subtitle = subtitle;
        emit subtitleChanged();
    }
}

void FullScan::setPhase(Step step, Phase phase)
{
    m_phases[step] = phase;
    redraw();
}

QCoro::Task<> FullScan::runAll()
{
    {
        const Operation::Run run = m_run.start();
        if (!run)
            co_return;
        // Must come before the children start: a child that finishes at once sets Done, which this
        // loop would otherwise overwrite.
        for (Step step : FullScanText::allSteps())
            m_phases[step] = Phase::Running;
        redraw();

        // The six children start when called and run together; the services interleave them.
        std::vector<QCoro::Task<>> children;
        for (Step step : {Step::Leftovers, Step::Malware, Step::Speed, Step::Updates, Step::Disk, Step::Duplicates})
            children.push_back(runChild(step));
        // Awaiting in turn costs no extra time, as all are already under way. runChild() catches
        // what a step throws, so one failure does not cut short the wait for the others.
        for (auto &child : children)
            co_await child;
        // A stopped run stores no time, so the previous scan date stays.
        if (run.stopped())
            co_return;
        // Stored as seconds with a fraction: 1500 ms becomes 1.5.
        const double ended = double(m_actions.now().toMSecsSinceEpoch()) / 1000.0;
        Defaults::shared()->setValue(QLatin1String(lastScanKey), ended);
    } // the run ends here, so that the redraw below shows it finished
    emit lastScanChanged();
    redraw();
}

QCoro::Task<> FullScan::runChild(Step step)
{
    // The object may be destroyed while the step is suspended, so it is checked again before
    // setPhase().
    QPointer<FullScan> self(this);
    try {
        co_await m_actions.runStep(step);
    } catch (const std::exception &error) {
        qCWarning(lcWatch) << "full scan step" << FullScanText::title(step) << "ended with" << error.what();
    } catch (...) {
        qCWarning(lcWatch) << "full scan step" << FullScanText::title(step) << "ended with an exception";
    }
    // A step is done once its operations returned, whatever they found.
    if (self)
        self->setPhase(step, Phase::Done);
}

QCoro::Task<> FullScan::startIfRequested()
{
    if (!router || !router->requestFullScan() || m_isRunning)
        co_return;
    // Cleared before the await, so that a call arriving during the run does not find the same
    // request again.
    router->setRequestFullScan(false);
    co_await runAll();
}

void FullScan::cardAppeared()
{
    // A card that appears between runs shows the derived phases again.
    if (!m_isRunning && !m_phases.isEmpty()) {
        m_phases.clear();
        redraw();
    } else {
        redraw(); // the subtitle's relative date moves on
    }
    requestChanged();
}

void FullScan::startRun() { m_run.launch(runAll()); }

void FullScan::requestChanged() { m_run.launch(startIfRequested()); }
