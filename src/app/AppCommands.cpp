#include "AppCommands.h"

#include "SelfUpdater.h"
#include "SystemWatcher.h"

#include <QQmlEngine>

namespace {
QPointer<AppCommands> sharedCommands;
}

AppCommands::AppCommands(SelfUpdater *updater, QObject *parent)
    : QObject(parent),
      m_updater(updater)
{}

AppCommands *AppCommands::shared()
{
    // Without an application (tests, the load test) one instance with the shared updater serves all.
    if (!sharedCommands)
        sharedCommands = new AppCommands(SelfUpdater::shared());
    return sharedCommands;
}

void AppCommands::setShared(AppCommands *commands) { sharedCommands = commands; }

AppCommands *AppCommands::create(QQmlEngine *, QJSEngine *)
{
    AppCommands *commands = shared();
    QQmlEngine::setObjectOwnership(commands, QQmlEngine::CppOwnership);
    return commands;
}

QObject *AppCommands::updater() const { return m_updater; }

bool AppCommands::launchesAtLogin() const { return SystemWatcher::launchesAtLogin(); }

void AppCommands::setLaunchesAtLogin(bool on)
{
    SystemWatcher::setLaunchesAtLogin(on);
    // The toggle shows what the system reports afterwards, also when it refused.
    emit launchesAtLoginChanged();
}

void AppCommands::hangNoticeSwitched(bool on)
{
    if (on && !SystemWatcher::canWatchApps())
        SystemWatcher::askForAccessibility();
}

void AppCommands::setHasTray(bool hasTray)
{
    if (m_hasTray == hasTray)
        return;
    m_hasTray = hasTray;
    emit hasTrayChanged();
}

void AppCommands::openMenuBarPanel()
{
    if (m_openPanel)
        m_openPanel();
}
