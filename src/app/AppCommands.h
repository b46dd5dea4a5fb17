#pragma once

#include "SharedInstance.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class SelfUpdater;

// What the application menu needs beyond the stored settings: the self-updater, accessibility
// and the login item. QML reads it as the singleton App.
class AppCommands : public QObject, public SharedInstance<AppCommands>
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(QObject *updater READ updater CONSTANT)
    Q_PROPERTY(bool launchesAtLogin READ launchesAtLogin WRITE setLaunchesAtLogin NOTIFY launchesAtLoginChanged)
    // Whether the desktop has a tray to hold the menu-bar extra; without one the application menu
    // opens the panel.
    Q_PROPERTY(bool hasTray READ hasTray NOTIFY hasTrayChanged)

public:
    explicit AppCommands(SelfUpdater *updater, QObject *parent = nullptr);

    // Without an application (tests, the load test): one instance with the shared updater.
    static AppCommands *makeShared();

    QObject *updater() const;
    bool launchesAtLogin() const;
    void setLaunchesAtLogin(bool on);

    // Switching the hang notice on without accessibility trust asks for it.
    Q_INVOKABLE void hangNoticeSwitched(bool on);

    bool hasTray() const { return m_hasTray; }
    void setHasTray(bool hasTray);
    void setMenuBarPanelOpener(std::function<void()> open) { m_openPanel = std::move(open); }
    Q_INVOKABLE void openMenuBarPanel();

signals:
    void launchesAtLoginChanged();
    void hasTrayChanged();

private:
    QPointer<SelfUpdater> m_updater;
    bool m_hasTray = false;
    std::function<void()> m_openPanel;
};
