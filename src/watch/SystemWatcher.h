#pragma once

#include <QPointer>
#include <QString>

class Router;

// The low-storage and hanging-application watcher. Until its notices exist it only remembers the
// router it was started with.
class SystemWatcher
{
public:
    static SystemWatcher &shared();

    static inline const QString diskKey = QStringLiteral("HinweisWenigSpeicher");
    static inline const QString hangKey = QStringLiteral("HinweisHaengendeProgramme");

    void start(Router *router);
    bool isStarted() const { return m_started; }

    // Trusted for accessibility, which the hang check needs.
    static bool canWatchApps();
    static void askForAccessibility();
    // The login item: on only while the system reports it enabled. A refused change is logged.
    static bool launchesAtLogin();
    static void setLaunchesAtLogin(bool on);

private:
    QPointer<Router> m_router;
    bool m_started = false;
};
