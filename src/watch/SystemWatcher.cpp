#include "SystemWatcher.h"

#include "Router.h"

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
