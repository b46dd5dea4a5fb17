#include "SystemWatcher.h"

#include "Accessibility.h"
#include "LoginItems.h"
#include "Router.h"
#include "WatchLog.h"

SystemWatcher &SystemWatcher::shared()
{
    static SystemWatcher watcher;
    return watcher;
}

void SystemWatcher::start(Router *router)
{
    m_router = router;
    m_started = true;
}

bool SystemWatcher::canWatchApps() { return Accessibility::isTrusted(); }

void SystemWatcher::askForAccessibility() { Accessibility::isTrustedWithPrompt(); }

bool SystemWatcher::launchesAtLogin() { return LoginItems::isEnabled(); }

void SystemWatcher::setLaunchesAtLogin(bool on)
{
    const QString error = on ? LoginItems::registerMainApp() : LoginItems::unregisterMainApp();
    if (!error.isEmpty())
        qCWarning(lcWatch).noquote() << "Clearnook: Anmeldeobjekt nicht geändert:" << error;
}
