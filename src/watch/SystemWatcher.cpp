/*
 * Two timed checks feed one notice callback: free space on the volume, and whether running
 * applications still answer a probe. The disk check compares the reading with a limit and with the
 * figures stored at the last notice, so the user isn't asked again too soon. The hang check is a
 * coroutine that counts silent probes per process across passes and reports a process once the
 * count passes a limit. Buttons on the notices lead back in here, to open a full scan, ignore a
 * process or quit it in stages. start() has to run first, since it sets up the timers.
 */
#include "SystemWatcher.h"

#include "Accessibility.h"
#include "ByteText.h"
#include "Defaults.h"
#include "LoginItems.h"
#include "Router.h"
#include "Theme.h"
#include "WatchLog.h"

#include <QDateTime>

#include <cmath>

namespace WatchDefaults {

// The type is compared, not converted: an integer 1 stored under a key gives the fallback, not
// true.
bool boolean(const QString &key, bool fallback)
{
    const QVariant value = Defaults::shared()->value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

// Callers can't tell a stored 0 from a missing value; checkDisk() relies on this and reads 0 as
// "no earlier notice".
double number(const QString &key)
{
    const QVariant value = Defaults::shared()->value(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        return std::isfinite(number) ? number : 0;
    }
    default:
        return 0;
    }
}

} // namespace WatchDefaults

SystemWatcher::SystemWatcher(std::unique_ptr<WatcherHost> host, WatchClock &clock, ShowNotice showNotice,
                             QObject *parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_clock(clock),
      m_showNotice(std::move(showNotice))
{}

SystemWatcher::~SystemWatcher() = default;

void SystemWatcher::start(Router *router)
{
    // Taken on each call, before the guard, so a later start() can swap the router without
    // doubling the timers.
    m_router = router;
    if (m_started)
        return;
    m_started = true;
    // Registered, not stored: they apply while the user has not chosen.
    Defaults::shared()->registerDefaults({{diskKey, true}, {hangKey, true}});
    // The intervals are read here once; changing the members after start() doesn't alter the
    // running timers.
    m_clock.every(diskInterval, this, [this] { checkDisk(false); });
    if (!m_host->isAppStore())
        m_clock.every(hangInterval, this, [this] { m_appCheck.launch(checkApps()); });
    if (const QString id = qEnvironmentVariable("CLEARNOOK_HANG_TEST"); !id.isEmpty())
        runHangTestHook(id);
    // The repeating timer first fires after a whole interval, 300 s by default, so this single
    // check at 20 s covers the time before.
    m_clock.after(firstDiskCheck, this, [this] { checkDisk(false); });
}

// The identifier is taken by value because the coroutine outlives the caller's string once it
// suspends.
QCoro::Task<> SystemWatcher::runHangTestHook(QString bundleIdentifier)
{
    // The application is the one running at start; its notice comes 2 s after start, however
    // long the list of running applications takes to read.
    QPointer<SystemWatcher> self(this);
    // Shared by the timer step and the coroutine. Whichever comes second shows the notice: the
    // timer if the application is already found, the coroutine if the delay has already passed.
    auto found = std::make_shared<std::optional<RunningApplication>>();
    auto due = std::make_shared<bool>(false);
    m_clock.after(hangTestDelay, this, [this, found, due] {
        *due = true;
        if (*found)
            notifyHang(**found, false);
    });
    const QList<RunningApplication> apps = co_await m_host->applications();
    // The watcher may have been destroyed during the wait, so no member is touched before this
    // test.
    if (!self)
        co_return;
    for (const RunningApplication &app : apps) {
        if (app.bundleIdentifier == bundleIdentifier) {
            *found = app;
            if (*due)
                notifyHang(app, false);
            co_return;
        }
    }
}

// force skips the user's switch and the snooze but not the limit: with 20 GB free a forced check
// still shows nothing. The test key skips the limit and the snooze, but not the switch.
void SystemWatcher::checkDisk(bool force)
{
    if (!force && !WatchDefaults::boolean(diskKey, true))
        return;
    const qint64 free = m_host->freeBytes();
    const bool test = WatchDefaults::boolean(testKey, false);
    // A reading of 0 or less gives no notice, even when forced or testing.
    if (free <= 0 || (free >= limitBytes && !test))
        return;

    const double now = m_clock.now();
    if (!force && !test) {
        // Figures edited by hand that make no sense count as 0; so does a time still to come.
        double lastAt = WatchDefaults::number(ignoredAtKey);
        if (lastAt < 0 || lastAt > now)
            lastAt = 0;
        const double storedFree = WatchDefaults::number(ignoredFreeKey);
        // The range test comes before the cast because converting a double beyond the qint64 range
        // is undefined.
        const qint64 lastFree = storedFree >= 0 && storedFree < 9.2e18 ? qint64(storedFree) : 0;
        // Quiet for a day unless space falls by 3 GB more. After a notice at 12 GB free, 10 GB
        // stays quiet, while 9 GB or less warns again.
        if (now - lastAt < snoozeSeconds && free > lastFree - snoozeDrop)
            return;
    }
    // Stored when the notice is shown, not when it is answered, so one that closes itself snoozes
    // too. Forced and test notices also restart the snooze.
    Defaults::shared()->setValue(ignoredAtKey, now);
    Defaults::shared()->setValue(ignoredFreeKey, double(free));

    // The notice can outlive the watcher, so its button holds a guarded pointer.
    QPointer<SystemWatcher> self(this);
    m_showNotice(TopNotice{
        .symbol = QStringLiteral("internaldrive"),
        .color = free > redBelow ? Theme::orange() : Theme::red(),
        .title = QStringLiteral("Wenig Speicherplatz"),
        .text = QStringLiteral("Nur noch ") + byteText(free)
                + QStringLiteral(" frei. Clearnook kann nachsehen, was sich aufräumen lässt."),
        .primary = QStringLiteral("Scannen"),
        .secondary = QStringLiteral("Ignorieren"),
        .onPrimary =
            [self] {
                if (self)
                    self->openAndScan();
            },
        .onSecondary = [] {},
        .autoHide = 30.0,
    });
}

void SystemWatcher::openAndScan()
{
    // The router is held weakly; if it is gone, the window still opens, without a scan request.
    if (m_router) {
        m_router->setSelection(Destination::Overview);
        m_router->setRequestFullScan(true);
    }
    m_host->showMainWindow();
}

QCoro::Task<> SystemWatcher::checkApps()
{
    if (!WatchDefaults::boolean(hangKey, true))
        co_return;
    const Operation::Run run = m_appCheck.start();
    if (!run)
        co_return;
    const QList<RunningApplication> apps = co_await m_host->applications();
    // Other code runs while the coroutine waits, so each co_await in this pass is followed by this
    // test before any member is used.
    if (run.stopped())
        co_return;

    const qint32 own = m_host->ownPid();
    QList<RunningApplication> candidates;
    // Holds just the candidates' keys, so a process that stops being a regular application loses
    // its state as well.
    QSet<ProcessKey> live;
    for (const RunningApplication &app : apps) {
        if (app.activationPolicy == ActivationPolicy::Regular && app.pid != own && !m_host->isTerminated(app)) {
            candidates.append(app);
            live.insert(ProcessKey::of(app));
        }
    }
    // A process that ended is forgotten; one that still runs keeps its state.
    m_strikes.removeIf([&](const auto &entry) { return !live.contains(entry.key()); });
    m_ignored.intersect(live);
    m_shown.intersect(live);
    m_responded.intersect(live);

    const bool trusted = m_host->trusted();
    for (const RunningApplication &app : std::as_const(candidates)) {
        const ProcessKey key = ProcessKey::of(app);
        // Without accessibility trust nothing is probed and the strikes stay as they are. Ignored
        // and already reported processes are skipped for as long as they run.
        if (m_ignored.contains(key) || m_shown.contains(key) || !trusted)
            continue;
        const bool finished = app.finishedLaunching;
        // An application still launching after 30 s is left alone; from 60 s on it is probed.
        // Without a launch date there is no grace.
        if (!finished && app.launchDate
            && m_clock.now() - double(app.launchDate->toMSecsSinceEpoch()) / 1000.0 < launchGraceSeconds)
            continue;

        // Probes run one after another, so several silent applications can stretch a pass beyond
        // the timer's interval.
        const Answer answer = co_await m_host->probe(app, probeTimeoutSeconds);
        if (run.stopped())
            co_return;
        // An application that ended while it was asked is forgotten, never reported.
        if (m_host->isTerminated(app)) {
            m_strikes.remove(key);
            m_responded.remove(key);
            continue;
        }
        // Silence counts only after the process has answered at least once; any other outcome puts
        // the count back to 0.
        qint64 count = 0;
        if (answer == Answer::Answered)
            m_responded.insert(key);
        else if (answer == Answer::NoAnswer && m_responded.contains(key))
            count = m_strikes.value(key, 0) + 1;
        m_strikes.insert(key, count);
        // With a limit of 5 the sixth silent probe in a row reports: counts 1 to 5 pass, 6 exceeds
        // the limit.
        if (count > strikeLimit) {
            m_shown.insert(key);
            notifyHang(app, !finished);
        }
    }
}

// Captures copies of the application and its key, since the notice stays until answered and the
// pass that found the process is over by then.
void SystemWatcher::notifyHang(const RunningApplication &application, bool loading)
{
    const QString name =
        application.localizedName.isEmpty() ? QStringLiteral("Ein Programm") : application.localizedName;
    QPointer<SystemWatcher> self(this);
    const ProcessKey key = ProcessKey::of(application);
    m_showNotice(TopNotice{
        .symbol = QStringLiteral("exclamationmark.triangle"),
        .color = Theme::red(),
        .title = name + (loading ? QStringLiteral(" lädt nicht") : QStringLiteral(" reagiert nicht")),
        .text = QStringLiteral("Schließen beendet das Programm. Nicht gesicherte Änderungen darin gehen dabei "
                               "verloren."),
        .primary = QStringLiteral("Schließen"),
        .secondary = QStringLiteral("Ignorieren"),
        .onPrimary =
            [self, application] {
                if (self)
                    self->quitHungApp(application);
            },
        .onSecondary =
            [self, key] {
                if (self)
                    self->m_ignored.insert(key);
            },
        .autoHide = std::nullopt,
    });
}

// With the default wait: polite request at 0 s, forced end at 1.5 s, advice at 3 s if the process
// is still there. Each stage first checks whether the process has ended.
void SystemWatcher::quitHungApp(const RunningApplication &application)
{
    // Held for the whole escalation: the forced end and the existence test reach this process only.
    std::shared_ptr<PinnedProcess> pinned = m_host->pin(application);
    // Without a pin nothing is sent, not even the polite request.
    if (!pinned)
        return;
    m_host->terminate(application);
    m_clock.after(quitWait, this, [this, application, pinned] {
        if (m_host->isTerminated(application))
            return;
        // A refused forced end may just mean that the process is gone; kill() follows only if the
        // pin still finds it.
        if (!m_host->forceTerminate(application)) {
            if (!pinned->exists())
                return;
            pinned->kill();
        }
        // The step captures the pin again, which keeps it alive until this last test.
        m_clock.after(quitWait, this, [this, application, pinned] {
            if (m_host->isTerminated(application) || !pinned->exists())
                return;
            QPointer<SystemWatcher> self(this);
            const QString name =
                application.localizedName.isEmpty() ? QStringLiteral("Das Programm") : application.localizedName;
            m_showNotice(TopNotice{
                .symbol = QStringLiteral("exclamationmark.triangle"),
                .color = Theme::red(),
                .title = name + QStringLiteral(" ließ sich nicht beenden"),
                .text = QStringLiteral("Öffne im Apple-Menü „Sofort beenden …“ (⌥⌘⎋) und beende es dort."),
                .primary = QStringLiteral("Öffnen"),
                .secondary = QStringLiteral("Schließen"),
                .onPrimary =
                    [self] {
                        if (self)
                            self->m_host->openForceQuitWindow();
                    },
                .onSecondary = [] {},
                .autoHide = 30.0,
            });
        });
    });
}

bool SystemWatcher::canWatchApps() { return Accessibility::isTrusted(); }

void SystemWatcher::askForAccessibility() { Accessibility::isTrustedWithPrompt(); }

bool SystemWatcher::launchesAtLogin() { return LoginItems::isEnabled(); }

void SystemWatcher::setLaunchesAtLogin(bool on)
{
    // An empty string means success. The caller gets no result and has to read launchesAtLogin()
    // to learn the state.
    const QString error = on ? LoginItems::registerMainApp() : LoginItems::unregisterMainApp();
    if (!error.isEmpty())
        qCWarning(lcWatch).noquote() << "Clearnook: Anmeldeobjekt nicht geändert:" << error;
}
