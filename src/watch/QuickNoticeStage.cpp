/*
 * Builds notice windows from QML and animates them in and out. The stage's create() loads the
 * view, wires its answer signal to the callback and wraps the window in a QuickNoticeWindow, which
 * the caller then owns. The wrapper holds the QML window through a QPointer, because the window
 * can disappear before the wrapper does; its methods check for that first. Animations run on the
 * event loop, so slideIn() and fadeOut() return at once.
 */
#include "QuickNoticeStage.h"

#include "FloatingPanels.h"
#include "WatchLog.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>
#include <QVariantAnimation>

namespace {

class QuickNoticeWindow : public NoticeWindow
{
public:
    QuickNoticeWindow(QQuickWindow *window, bool composited)
        : m_window(window),
          m_composited(composited)
    {}

    ~QuickNoticeWindow() override
    {
        // Hidden at once but deleted later, so a window still in the middle of an event or signal
        // is not destroyed beneath it.
        if (m_window) {
            m_window->hide();
            m_window->deleteLater();
        }
    }

    QSize size() const override { return m_window ? m_window->size() : QSize(); }
    int margin() const override { return m_window ? m_window->property("margin").toInt() : 0; }

    void slideIn(QPoint from, QPoint to, std::chrono::milliseconds duration) override
    {
        if (!m_window)
            return;
        if (!m_composited) {
            // Opacity and transparency do nothing without a compositor: the window is cut to the card.
            QPainterPath shape;
            const qreal radius = m_window->property("cornerRadius").toReal();
            shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_window->size())), radius, radius);
            m_window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
        // Position and opacity are set before show(), otherwise the window could flash at its old
        // place, fully opaque.
        m_window->setPosition(from);
        m_window->setOpacity(0);
        m_window->show();
        // The window is the animation's parent and also the connection's context, so no step runs
        // after the window is gone.
        auto *animation = new QVariantAnimation(m_window);
        animation->setDuration(int(duration.count()));
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<QQuickWindow> window = m_window;
        QObject::connect(animation, &QVariantAnimation::valueChanged, m_window, [window, from, to](const QVariant &v) {
            const double done = v.toDouble();
            // Only y moves; x stays that of `from`. Going from y -80 to 10, the halfway step gives
            // -80 + 45 = -35.
            window->setPosition(from + QPoint(0, qRound((to.y() - from.y()) * done)));
            window->setOpacity(done);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    void fadeOut(std::chrono::milliseconds duration, std::function<void()> done) override
    {
        if (!m_window) {
            // Queued even though there is nothing to fade, so `done` never runs inside the
            // caller's own fadeOut() call.
            QMetaObject::invokeMethod(qApp, std::move(done), Qt::QueuedConnection);
            return;
        }
        auto *animation = new QVariantAnimation(m_window);
        animation->setDuration(int(duration.count()));
        animation->setStartValue(m_window->opacity());
        animation->setEndValue(0.0);
        QPointer<QQuickWindow> window = m_window;
        QObject::connect(animation, &QVariantAnimation::valueChanged, m_window,
                         [window](const QVariant &v) { window->setOpacity(v.toDouble()); });
        // The context is qApp, not the window, and the window is checked again because it may have
        // gone by then.
        QObject::connect(animation, &QVariantAnimation::finished, qApp, [window, done = std::move(done)] {
            if (window)
                window->hide();
            // After the animation has let go: the presenter may delete this window now.
            QMetaObject::invokeMethod(qApp, done, Qt::QueuedConnection);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

private:
    QPointer<QQuickWindow> m_window;
    bool m_composited;
};

} // namespace

QuickNoticeStage::QuickNoticeStage(QQmlEngine *engine)
    : m_engine(engine)
{}

std::optional<QRect> QuickNoticeStage::availableArea() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

bool QuickNoticeStage::composited() const { return FloatingPanels::translucencyComposited(); }

std::unique_ptr<NoticeWindow> QuickNoticeStage::create(const TopNotice &notice, bool composited,
                                                       std::function<void(bool primary)> answer)
{
    if (!m_engine)
        return nullptr;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Clearnook/Watch/TopNoticeView.qml")));
    // Initial properties are set before the component completes, so its bindings and completion
    // handlers already see the notice's values.
    QObject *object = component.createWithInitialProperties({
        {QStringLiteral("symbol"), notice.symbol},
        {QStringLiteral("tint"), notice.color},
        {QStringLiteral("titleText"), notice.title},
        {QStringLiteral("bodyText"), notice.text},
        {QStringLiteral("primaryText"), notice.primary},
        {QStringLiteral("secondaryText"), notice.secondary},
        {QStringLiteral("composited"), composited},
    });
    auto *window = qobject_cast<QQuickWindow *>(object);
    // Covers both a failed load, where object is null, and a root item that is not a window, which
    // has to be deleted here.
    if (!window) {
        qCWarning(lcWatch) << "notice window not made:" << component.errorString();
        delete object;
        return nullptr;
    }
    FloatingPanels::keepAboveWithoutFocus(window);
    // The relay belongs to the window and goes with it. The signal is declared in QML and has no
    // C++ member pointer, so the connection goes by name and needs a real slot to receive it.
    auto *relay = new NoticeAnswerRelay(std::move(answer), window);
    QObject::connect(window, SIGNAL(answered(bool)), relay, SLOT(relay(bool)));
    return std::make_unique<QuickNoticeWindow>(window, composited);
}
