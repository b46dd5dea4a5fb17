#include "Application.h"

#include "Activation.h"
#include "AppCommands.h"
#include "AppLog.h"
#include "AppRemover.h"
#include "Appearance.h"
#include "Bundle.h"
#include "ContactsService.h"
#include "Defaults.h"
#include "DiskService.h"
#include "DuplicateFinder.h"
#include "FullScan.h"
#include "MacCleanupService.h"
#include "MacSystemService.h"
#include "MainWindow.h"
#include "MenuBarLogo.h"
#include "MenuBarPanelHost.h"
#include "MenuBarStatus.h"
#include "OverviewRefresh.h"
#include "PhotoDeleteQuestion.h"
#include "PhotoLibraryService.h"
#include "QuickNoticeStage.h"
#include "Router.h"
#include "RunningApplications.h"
#include "SelfUpdater.h"
#include "Shell.h"
#include "SystemHost.h"
#include "SystemWatcher.h"
#include "Theme.h"
#include "TopNoticePresenter.h"
#include "UiSetup.h"
#include "UnfinishedWork.h"
#include "UserDefaults.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

#include <memory>

Application::Application(QObject *parent)
    : QObject(parent)
{
    m_photos = new PhotoLibraryService(this);
    m_contacts = new ContactsService(this);
    m_router = new Router(this);
    m_mac = new MacCleanupService(this);
    m_system = new MacSystemService(this);
    m_remover = new AppRemover(this);
    m_duplicates = new DuplicateFinder(this);
    m_updater = new SelfUpdater(this);
    m_disk = new DiskService(this);
    // QML reads each of them as a singleton and gets these instances.
    PhotoLibraryService::setShared(m_photos);
    // The photo library asks before it deletes; the main window shows the question.
    m_photoQuestion = new PhotoDeleteQuestion(this);
    PhotoDeleteQuestion::setShared(m_photoQuestion);
    m_photoQuestion->install();
    ContactsService::setShared(m_contacts);
    Router::setShared(m_router);
    MacCleanupService::setShared(m_mac);
    MacSystemService::setShared(m_system);
    AppRemover::setShared(m_remover);
    DuplicateFinder::setShared(m_duplicates);
    SelfUpdater::setShared(m_updater);
    DiskService::setShared(m_disk);

    // The shell's stored settings; their defaults apply while a key is absent.
    m_defaults = new Defaults(UserDefaults::open(), this);
    Defaults::setShared(m_defaults);
    // The full scan and the overview's refresh outlive every page that shows them.
    WatchFigures::setShared(WatchFigures::following(this));
    FullScan::setShared(new FullScan(WatchActions::services(), *WatchFigures::shared(), this));
    OverviewRefresh::setShared(new OverviewRefresh(WatchActions::services(), this));
    connect(m_defaults, &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String("Darstellung"))
            applyAppearance();
        else if (key == QLatin1String("Menüleiste"))
            updateMenuBarExtra();
    });
    // The desktop's appearance applies at once when it changes, as does "Darstellung" written
    // from outside (the defaults watch their file).
    m_appearance = new AppearanceWatcher(this);
    connect(m_appearance, &AppearanceWatcher::darkChanged, this, &Application::applyAppearance);
    applyAppearance();

    m_menuStatus = new MenuBarStatus(this);
    MenuBarStatus::setShared(m_menuStatus);
    auto *commands = new AppCommands(m_updater, this);
    commands->setMenuBarPanelOpener([this] { openMenuBarPanel(); });
    AppCommands::setShared(commands);
    MainWindow::setShow([this] { showMainWindow(); });
}

Application::~Application()
{
    MainWindow::setShow({});
    // The notices' stage draws in the engine.
    delete m_watcher;
    delete m_notices;
    delete m_panel;
    // The engine goes first: its bindings still look at the services.
    m_engine.reset();
}

std::optional<bool> Application::forcedScheme(const QString &darstellung)
{
    if (darstellung == QLatin1String("hell"))
        return false;
    if (darstellung == QLatin1String("dunkel"))
        return true;
    return std::nullopt;
}

void Application::applyAppearance()
{
    const QVariant stored = m_defaults->value(QStringLiteral("Darstellung"), QString());
    const QString text = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    Theme::shared()->setDark(forcedScheme(text).value_or(m_appearance->isDark()));
}

bool Application::activatedOtherInstance()
{
    const auto own = Bundle::main();
    const auto identifier = own ? own->identifier() : std::nullopt;
    if (!identifier || identifier->isEmpty())
        return false;
    const qint32 ownPid = qint32(QCoreApplication::applicationPid());
    for (const auto &running : RunningApplications::withBundleIdentifier(*identifier)) {
        if (running.pid != ownPid && !RunningApplications::isTerminated(running)) {
            RunningApplications::activate(running);
            return true;
        }
    }
    return false;
}

void Application::prepareEngine(QQmlEngine &engine)
{
    // Qt 6.4 does not search the resource import path of static modules by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Ui::registerFonts();
    Ui::registerImageProviders(engine);
}

bool Application::loadQtTranslations()
{
    // The program speaks German whatever the machine's language; "qt" pulls in qtbase and the rest.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qt"), QStringLiteral("_"),
                          folder)) {
        qCWarning(lcApp).noquote() << "Qt's German translations are missing in" << folder;
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool Application::openMainWindow()
{
    // Before the window reads what the next start says: what the last run left unseen joins it.
    keepUnseenOutcomes();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(*m_engine);
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Clearnook/App/Main.qml")));
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_notices =
        new TopNoticePresenter(std::make_unique<QuickNoticeStage>(m_engine.get()), EventLoopClock::instance(), this);
    m_panel = new MenuBarPanelHost(m_engine.get(), this);

    // Closing the window hides it while the menu-bar extra can bring it back; without one the
    // program ends with it. The panel and the notices never end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A quit while a removal, a cleaning or a merge runs ends the program once that is done; the
    // windows go at once.
    UnfinishedWork &work = UnfinishedWork::instance();
    work.holdQuitWhileBusy();
    connect(&work, &UnfinishedWork::quitDeferred, this, [] {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            window->hide();
    });
    // What still runs at the end only reads: its tools go with the program, so that neither a
    // hung one holds the end up nor one outlives it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [] { Shell::endAll(); });
    if (auto *window = qobject_cast<QQuickWindow *>(mainWindow())) {
        window->installEventFilter(this);
        if (qEnvironmentVariableIsSet("CLEARNOOK_FILL_SCREEN"))
            fillScreen(window);
    }
    m_watcher = new SystemWatcher(
        makeSystemHost(), EventLoopClock::instance(),
        [notices = QPointer(m_notices)](TopNotice notice) {
            if (notices)
                notices->show(std::move(notice));
        },
        this);
    m_watcher->start(m_router);

    updateMenuBarExtra();

    // What a removal cut short left aside goes back first, behind one password dialog.
    m_remover->startPuttingBack();

    // A second start of the program activates this one: bring the window to the front.
    auto *requests = new ActivationRequests(this);
    connect(requests, &ActivationRequests::activated, this, &Application::showMainWindow);
    return true;
}

namespace {

// What the next start says ("Beim letzten Beenden blieb etwas unerledigt: …"), and what the
// running program's services say that the user has not yet seen (not dismissed).
const QString leftUndoneKey = QStringLiteral("unerledigtBeimBeenden");
const QString unseenKey = QStringLiteral("ungeseheneMeldungen");

QString messageText(const QObject *service)
{
    const QVariant message = service->property("message");
    return message.isValid() && !message.isNull() ? message.toString() : QString();
}

} // namespace

// What a removal says stays unseen until its alert is dismissed; it is written down as it comes
// and goes, so that the next start says it whatever ends the program meanwhile: a quit, the
// window's close while the alert was on its way, a display that went (the process then ends at
// once) or a kill.
void Application::keepUnseenOutcomes()
{
    if (m_keepingUnseen)
        return;
    m_keepingUnseen = true;
    const QString left = m_defaults->value(unseenKey, QString()).toString();
    if (!left.isEmpty()) {
        const QString kept = m_defaults->value(leftUndoneKey, QString()).toString();
        m_defaults->setValue(leftUndoneKey, kept.isEmpty() ? left : kept + QStringLiteral("\n\n") + left);
    }
    m_defaults->remove(unseenKey);
    const auto write = [this] { writeUnseen(); };
    connect(m_remover, &AppRemover::messageChanged, this, write);
    connect(m_mac, &MacCleanupService::messageChanged, this, write);
    connect(m_system, &MacSystemService::messageChanged, this, write);
    connect(m_duplicates, &DuplicateFinder::messageChanged, this, write);
    writeUnseen();
}

void Application::noteWorkCutShort()
{
    if (UnfinishedWork::instance().count() == 0)
        return;
    Defaults *defaults = Defaults::shared();
    const QString note = QStringLiteral("Clearnook wurde beendet, bevor es mit dem Aufräumen fertig war. Was dabei "
                                        "nicht mehr geschah, zeigt die nächste Prüfung.");
    const QString kept = defaults->value(unseenKey, QString()).toString();
    defaults->setValue(unseenKey, kept.isEmpty() ? note : kept + QStringLiteral("\n\n") + note);
}

void Application::writeUnseen()
{
    QStringList texts;
    for (const QObject *service : {static_cast<QObject *>(m_remover), static_cast<QObject *>(m_mac),
                                   static_cast<QObject *>(m_system), static_cast<QObject *>(m_duplicates)}) {
        if (const QString text = messageText(service); !text.isEmpty())
            texts << text;
    }
    if (texts.isEmpty())
        m_defaults->remove(unseenKey);
    else
        m_defaults->setValue(unseenKey, texts.join(QStringLiteral("\n\n")));
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == mainWindow() && !m_tray)
        QCoreApplication::quit();
    return QObject::eventFilter(watched, event);
}

void Application::fillScreen(QWindow *window)
{
    // A display of the program's own has no window manager to move or size the window: the
    // window takes the whole screen, which the user sizes, and follows it, never below its minimum.
    const auto fill = [window] {
        if (const QScreen *screen = window->screen()) {
            const QRect area = screen->geometry();
            window->setGeometry(QRect(area.topLeft(), area.size().expandedTo(window->minimumSize())));
        }
    };
    auto followed = std::make_shared<QMetaObject::Connection>();
    const auto follow = [window, fill, followed] {
        QObject::disconnect(*followed);
        if (QScreen *screen = window->screen())
            *followed = connect(screen, &QScreen::geometryChanged, window, fill);
        fill();
    };
    connect(window, &QWindow::screenChanged, window, follow);
    follow();
}

void Application::showMainWindow()
{
    if (auto *window = qobject_cast<QWindow *>(mainWindow())) {
        // A minimised window comes back as it was before (maximised or not), not only to the front.
        if (window->windowStates() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void Application::openMenuBarPanel()
{
    if (!m_panel)
        return;
    std::optional<QRect> item;
    if (m_tray && m_tray->geometry().isValid())
        item = m_tray->geometry();
    m_panel->open(item);
}

QObject *Application::mainWindow() const
{
    return m_engine && !m_engine->rootObjects().isEmpty() ? m_engine->rootObjects().constFirst() : nullptr;
}

void Application::updateMenuBarExtra()
{
    const bool wanted = m_defaults->value(QStringLiteral("Menüleiste"), true).toBool();
    // Without a tray (a bare X server) there is simply no extra; nothing to report.
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    AppCommands::shared()->setHasTray(available);
    if (!wanted || !available) {
        delete m_tray;
        if (!wanted && m_panel)
            m_panel->close();
        return;
    }
    if (m_tray)
        return;
    auto *tray = new QSystemTrayIcon(QIcon(QPixmap::fromImage(MenuBarLogo::image(64))), this);
    tray->setToolTip(m_menuStatus->freeText());
    connect(m_menuStatus, &MenuBarStatus::freeTextChanged, tray,
            [this, tray] { tray->setToolTip(m_menuStatus->freeText()); });
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            openMenuBarPanel();
    });
    tray->show();
    m_tray = tray;
}
