/*
 * Backs the application menu: the login item is read from and written to SystemWatcher with no
 * copy kept here, the tray flag is pushed in from outside and signals only real changes, and
 * opening the panel runs a callback that Application sets, or nothing while none is set.
 */
#include "AppCommands.h"

#include "SelfUpdater.h"
#include "SystemWatcher.h"

AppCommands::AppCommands(SelfUpdater *updater, QObject *parent)
    : QObject(parent),
      m_updater(updater)
{}

AppCommands *AppCommands::makeShared() { return new AppCommands(SelfUpdater::shared()); }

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
