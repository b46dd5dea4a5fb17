#include "MenuBarPanelHost.h"

#include "MenuBarFigures.h"
#include "WatchLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

MenuBarPanelHost::MenuBarPanelHost(QQmlEngine *engine, QObject *parent)
    : QObject(parent),
      m_engine(engine)
{}

MenuBarPanelHost::~MenuBarPanelHost() { delete m_window; }

QQuickWindow *MenuBarPanelHost::make()
{
    if (m_window || !m_engine)
        return m_window;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Clearnook/Watch/MenuBarPanel.qml")));
    QObject *object = component.create();
    m_window = qobject_cast<QQuickWindow *>(object);
    if (!m_window) {
        qCWarning(lcWatch) << "menu-bar panel not made:" << component.errorString();
        delete object;
        return nullptr;
    }
    connect(m_window, SIGNAL(closeRequested()), this, SLOT(closeFromPanel()));
    m_window->installEventFilter(this);
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && m_window && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            m_window->setMouseGrabEnabled(false);
            m_window->setKeyboardGrabEnabled(false);
        }
    });
    return m_window;
}

void MenuBarPanelHost::open(std::optional<QRect> item)
{
    QQuickWindow *window = make();
    if (!window)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (item) {
        if (QScreen *under = QGuiApplication::screenAt(item->center()))
            screen = under;
    }
    if (screen) {
        const QSize size(window->width(), window->height());
        window->setPosition(MenuBarFigures::panelPlace(screen->availableGeometry(), item, size));
    }
    window->show();
    window->requestActivate();
    // A display server to stack and grab in; the offscreen platform of the tests has none.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // A panel shown again keeps its old place in the stack, under a main window raised since
        // (a page opened from one of its rows): it goes on top each time.
        window->raise();
        window->setMouseGrabEnabled(true);
        window->setKeyboardGrabEnabled(true);
    }
}

void MenuBarPanelHost::close()
{
    if (m_window && m_window->isVisible())
        m_window->hide();
}

bool MenuBarPanelHost::isOpen() const { return m_window && m_window->isVisible(); }

bool MenuBarPanelHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // Hidden, it takes no input, whatever still reaches its window (a grab not yet let go).
        if (!m_window->isVisible() && (event->isPointerEvent() || event->isInputEvent()))
            return true;
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (!QRectF(QPointF(0, 0), QSizeF(m_window->size())).contains(press->position())) {
                close();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        } else if (event->type() == QEvent::Close) {
            // Closing the panel only hides it; it never ends the program.
            event->ignore();
            close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
