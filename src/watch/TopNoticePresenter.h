#pragma once

#include "TopNotice.h"
#include "WatchClock.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The window that shows one notice.
class NoticeWindow
{
public:
    virtual ~NoticeWindow() = default;
    // The whole window, the shadow margin included.
    virtual QSize size() const = 0;
    // Room for the shadow around the card on each side; 0 when drawn opaque.
    virtual int margin() const = 0;
    // Shows the window at `from`, transparent, and slides it to `to` while it fades in.
    virtual void slideIn(QPoint from, QPoint to, std::chrono::milliseconds duration) = 0;
    // Fades the window out and hides it; `done` runs on the main thread afterwards.
    virtual void fadeOut(std::chrono::milliseconds duration, std::function<void()> done) = 0;
};

// What notices need of the screen and the window system.
class NoticeStage
{
public:
    virtual ~NoticeStage() = default;
    // The primary screen's area without panels and docks; absent without a screen.
    virtual std::optional<QRect> availableArea() const = 0;
    // Asked at each presentation: a compositor may start or stop at any time.
    virtual bool composited() const = 0;
    // A window for the notice, not yet shown. `answer` gets true for the primary button.
    virtual std::unique_ptr<NoticeWindow> create(const TopNotice &notice, bool composited,
                                                 std::function<void(bool primary)> answer) = 0;
};

// Shows one notice at a time at the top centre of the primary screen and queues the others.
class TopNoticePresenter : public QObject
{
    Q_OBJECT

public:
    TopNoticePresenter(std::unique_ptr<NoticeStage> stage, WatchClock &clock, QObject *parent = nullptr);
    ~TopNoticePresenter() override;

    std::chrono::milliseconds fadeIn{350};
    std::chrono::milliseconds fadeOutTime{250};
    static constexpr int slide = 40;
    static constexpr int topGap = 8;

    void show(TopNotice notice);
    void dismiss();

    const std::optional<TopNotice> &current() const { return m_current; }
    qsizetype queued() const { return m_queue.size(); }
    NoticeWindow *window() const { return m_window.get(); }

    // Where a window of `size` with `margin` round its card rests: the card centred, its top edge
    // topGap below the top of `area`.
    static QPoint restingPlace(const QRect &area, QSize size, int margin);

private:
    void present(TopNotice notice);
    void answer(quint64 generation, bool primary);
    void fadedOut(quint64 generation);

    std::unique_ptr<NoticeStage> m_stage;
    WatchClock &m_clock;
    QList<TopNotice> m_queue;
    std::optional<TopNotice> m_current;
    std::unique_ptr<NoticeWindow> m_window;
    // Each presentation has its own number; buttons, the auto-hide and a fade-out's end act only on
    // the presentation they belong to.
    quint64 m_generation = 0;
    bool m_answered = false;
    bool m_fading = false;
};
