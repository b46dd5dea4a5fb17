#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>

#include <memory>
#include <optional>

class AppRemover;
class AppearanceWatcher;
class ContactsService;
class Defaults;
class DiskService;
class DuplicateFinder;
class MacCleanupService;
class MacSystemService;
class MenuBarPanelHost;
class MenuBarStatus;
class PhotoDeleteQuestion;
class QSystemTrayIcon;
class PhotoLibraryService;
class Router;
class QWindow;
class SelfUpdater;
class SystemWatcher;
class TopNoticePresenter;

// The application object: creates every service once, in a fixed order, binds the stored settings
// of the shell, lets one instance run, and opens the main window.
class Application : public QObject
{
    Q_OBJECT

public:
    explicit Application(QObject *parent = nullptr);
    ~Application() override;

    // The single-instance test: true when another running instance of the program was found and
    // activated, so this one should end with status 0.
    bool activatedOtherInstance();

    // Opens the main window; false when it could not be created.
    bool openMainWindow();
    QObject *mainWindow() const;
    // Shows, raises and activates the main window.
    void showMainWindow();
    // The menu-bar panel, under the tray icon when there is one.
    void openMenuBarPanel();
    MenuBarPanelHost *menuBarPanel() const { return m_panel; }

    // The display went: the process ends at once. Work still going (a removal, a cleaning, a
    // merge) is cut short, and the next start says so.
    static void noteWorkCutShort();

    static void prepareEngine(QQmlEngine &engine);
    // Qt's own texts (file dialogs, context menus, buttons) in German, as the rest of the program;
    // false when Qt's German catalogue is not installed.
    static bool loadQtTranslations();

    // Light (false), dark (true), or none (follow the desktop) for a "Darstellung" text.
    static std::optional<bool> forcedScheme(const QString &darstellung);
    // Applies "Darstellung" and the desktop's appearance to the theme.
    void applyAppearance();

    PhotoLibraryService *photos() const { return m_photos; }
    Router *router() const { return m_router; }
    SelfUpdater *updater() const { return m_updater; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // On a display without a window manager: the window fills its screen and follows it.
    static void fillScreen(QWindow *window);
    // In creation order.
    PhotoLibraryService *m_photos = nullptr;
    PhotoDeleteQuestion *m_photoQuestion = nullptr;
    ContactsService *m_contacts = nullptr;
    Router *m_router = nullptr;
    MacCleanupService *m_mac = nullptr;
    MacSystemService *m_system = nullptr;
    AppRemover *m_remover = nullptr;
    DuplicateFinder *m_duplicates = nullptr;
    SelfUpdater *m_updater = nullptr;
    DiskService *m_disk = nullptr;
    Defaults *m_defaults = nullptr;
    AppearanceWatcher *m_appearance = nullptr;
    MenuBarStatus *m_menuStatus = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QSystemTrayIcon> m_tray;
    MenuBarPanelHost *m_panel = nullptr;
    // With the main window: the notices need its engine, and the watcher shows its notices there.
    TopNoticePresenter *m_notices = nullptr;
    SystemWatcher *m_watcher = nullptr;

    // The menu-bar extra, while "Menüleiste" is on and the desktop has a tray to hold it.
    void updateMenuBarExtra();
    void keepUnseenOutcomes();
    void writeUnseen();
    bool m_keepingUnseen = false;
};
