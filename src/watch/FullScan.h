#pragma once

#include "FullScanText.h"
#include "Observable.h"
#include "Operation.h"
#include "SharedInstance.h"
#include "WatchActions.h"
#include "WatchFigures.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Router;

// The full scan: six checks of four services run at once, then one summary line per check. The
// run lives here, not in the card that shows it, so that leaving the overview and coming back
// shows the same run and no second run starts beside it. The card owns no results: the lines
// are worked out afresh from the figures whenever they change.
class FullScan : public QObject, public SharedInstance<FullScan>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(double lastScan READ lastScan NOTIFY lastScanChanged)
    Q_PROPERTY(QString title READ title NOTIFY lastScanChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY lastScanChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool showsSteps READ showsSteps NOTIFY stepsChanged)
    // One map per step in the card's order: step, title, destination, phase ("waiting", "running",
    // "done"), progress, result, ok.
    Q_PROPERTY(QVariantList steps READ steps NOTIFY stepsChanged)

public:
    using Step = FullScanText::Step;
    using Phase = FullScanText::Phase;

    static constexpr const char *lastScanKey = "KompletterScanDatum";

    // Runs its steps through `actions` and reads its lines from `figures`; both outlive it.
    FullScan(WatchActions &actions, WatchFigures &figures, QObject *parent);
    static FullScan *makeShared() { return new FullScan(WatchActions::services(), *WatchFigures::shared(), nullptr); }
    ~FullScan() override;

    bool isRunning() const { return m_isRunning; }
    double lastScan() const;
    QString title() const;
    QString buttonText() const;
    QString subtitle() const { return m_subtitle; }
    bool showsSteps() const;
    QVariantList steps() const { return m_steps; }
    Phase phase(Step step) const;
    FullScanText::Result result(Step step) const { return FullScanText::result(step, figures()); }

    // One full run; refused while a run is going.
    QCoro::Task<> runAll();
    // Runs when a full scan was asked for and none is going; the request is then consumed.
    QCoro::Task<> startIfRequested();
    // A card came on screen: between runs it forgets the phases of the last run, then honours a
    // pending request.
    Q_INVOKABLE void cardAppeared();
    Q_INVOKABLE void startRun();
    Q_INVOKABLE void requestChanged();

    // The router whose request the card honours.
    Router *router = nullptr;

signals:
    void isRunningChanged();
    void lastScanChanged();
    void subtitleChanged();
    void stepsChanged();

private:
    Observable<bool> m_isRunning{[this] { emit isRunningChanged(); }};
    // One run at a time: a second one would ask for the password again and scan everything twice.
    Operation m_run{QStringLiteral("full scan"), [this](bool busy) { m_isRunning.set(busy); },
                    Operation::SecondStart::ReturnsAtOnce};
    WatchActions &m_actions;
    WatchFigures &m_figures;
    QHash<Step, Phase> m_phases;
    QVariantList m_steps;
    QString m_subtitle;

    QCoro::Task<> runChild(Step step);
    void setPhase(Step step, Phase phase);
    void redraw();
    const FullScanText::Figures &figures() const { return m_figures.values().scan; }
};
