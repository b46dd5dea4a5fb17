#pragma once

#include "Operation.h"
#include "TopNotice.h"
#include "WatchClock.h"
#include "WatcherHost.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Router;

// One running process: its id and when it started, so that a reused id is a new application.
struct ProcessKey {
    qint32 pid = 0;
    quint64 startTicks = 0;

    static ProcessKey of(const RunningApplication &application) { return {application.pid, application.startTicks}; }
    bool operator==(const ProcessKey &) const = default;
};
inline size_t qHash(const ProcessKey &key, size_t seed = 0) { return qHashMulti(seed, key.pid, key.startTicks); }

// The background guard: warns at the top of the screen when the home volume runs low on space and
// when an application stops answering, and quits a hanging application on request, escalating.
class SystemWatcher : public QObject
{
    Q_OBJECT

public:
    using Answer = WatcherHost::Answer;
    using ShowNotice = std::function<void(TopNotice)>;

    SystemWatcher(std::unique_ptr<WatcherHost> host, WatchClock &clock, ShowNotice showNotice,
                  QObject *parent = nullptr);
    ~SystemWatcher() override;

    static inline const QString diskKey = QStringLiteral("HinweisWenigSpeicher");
    static inline const QString hangKey = QStringLiteral("HinweisHaengendeProgramme");
    static inline const QString testKey = QStringLiteral("SpeicherHinweisTest");
    static inline const QString ignoredAtKey = QStringLiteral("WenigSpeicherIgnoriertAm");
    static inline const QString ignoredFreeKey = QStringLiteral("WenigSpeicherIgnoriertBei");
    static constexpr qint64 limitBytes = 15'000'000'000;
    static constexpr qint64 snoozeDrop = 3'000'000'000;
    static constexpr qint64 redBelow = 4'999'999'999; // at most this many bytes free: red
    static constexpr double snoozeSeconds = 86400;

    std::chrono::milliseconds diskInterval{300'000};
    std::chrono::milliseconds hangInterval{10'000};
    std::chrono::milliseconds hangTestDelay{2'000};
    std::chrono::milliseconds firstDiskCheck{20'000};
    std::chrono::milliseconds quitWait{1'500};
    double launchGraceSeconds = 60;
    float probeTimeoutSeconds = 5.0f;
    qint64 strikeLimit = 5;

    // Keeps the router; the first call also starts the timers, the test hook and the first check.
    void start(Router *router);
    bool isStarted() const { return m_started; }

    void checkDisk(bool force);
    QCoro::Task<> checkApps();
    // The escalating quit: a polite request, after a while a forced one, then advice.
    void quitHungApp(const RunningApplication &application);

    // Trusted for accessibility, which the hang check needs.
    static bool canWatchApps();
    static void askForAccessibility();
    // The login item: on only while the system reports it enabled. A refused change is logged.
    static bool launchesAtLogin();
    static void setLaunchesAtLogin(bool on);

    // The state of the hang check, for tests.
    const QHash<ProcessKey, qint64> &strikes() const { return m_strikes; }
    const QSet<ProcessKey> &ignored() const { return m_ignored; }
    const QSet<ProcessKey> &shown() const { return m_shown; }
    const QSet<ProcessKey> &responded() const { return m_responded; }
    bool isCheckingApps() const { return m_appCheck.isBusy(); }

private:
    void openAndScan();
    void notifyHang(const RunningApplication &application, bool loading);
    QCoro::Task<> runHangTestHook(QString bundleIdentifier);

    std::unique_ptr<WatcherHost> m_host;
    WatchClock &m_clock;
    ShowNotice m_showNotice;
    QPointer<Router> m_router;
    QHash<ProcessKey, qint64> m_strikes;
    QSet<ProcessKey> m_ignored;
    QSet<ProcessKey> m_shown;
    QSet<ProcessKey> m_responded;
    // A pass that outlasts the interval is not joined by a second one.
    Operation m_appCheck{QStringLiteral("hang check"), [](bool) {}, Operation::SecondStart::ReturnsAtOnce};
    bool m_started = false;
};

namespace WatchDefaults {
// A stored Bool; a value of another type counts as absent.
bool boolean(const QString &key, bool fallback);
// A stored number; absent, another type or not finite: 0.
double number(const QString &key);
} // namespace WatchDefaults
