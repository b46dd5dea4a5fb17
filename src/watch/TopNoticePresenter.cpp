#include "TopNoticePresenter.h"

#include "WatchLog.h"

#include <QPointer>

#include <cmath>

TopNoticePresenter::TopNoticePresenter(std::unique_ptr<NoticeStage> stage, WatchClock &clock, QObject *parent)
    : QObject(parent),
      m_stage(std::move(stage)),
      m_clock(clock)
{}

TopNoticePresenter::~TopNoticePresenter() = default;

QPoint TopNoticePresenter::restingPlace(const QRect &area, QSize size, int margin)
{
    const int x = area.x() + (area.width() - size.width()) / 2;
    return {x, area.y() + topGap - margin};
}

void TopNoticePresenter::show(TopNotice notice)
{
    if (m_current)
        m_queue.append(std::move(notice));
    else
        present(std::move(notice));
}

void TopNoticePresenter::present(TopNotice notice)
{
    const quint64 generation = ++m_generation;
    m_answered = false;
    m_fading = false;
    const auto area = m_stage->availableArea();
    if (!area) {
        // No screen: the notice is dropped and the next one is presented at once.
        qCInfo(lcWatch) << "notice dropped without a screen:" << notice.title;
        m_current.reset();
        return;
    }
    QPointer<TopNoticePresenter> self(this);
    auto window = m_stage->create(notice, m_stage->composited(), [self, generation](bool primary) {
        if (self)
            self->answer(generation, primary);
    });
    if (!window) {
        m_current.reset();
        return;
    }
    m_current = std::move(notice);
    m_window = std::move(window);
    const QPoint rest = restingPlace(*area, m_window->size(), m_window->margin());
    m_window->slideIn(rest - QPoint(0, slide), rest, fadeIn);

    if (const auto seconds = m_current->autoHide; seconds && std::isfinite(*seconds) && *seconds >= 0) {
        const auto delay = std::chrono::milliseconds(qint64(std::min(*seconds, 86400.0) * 1000));
        m_clock.after(delay, this, [this, generation] {
            if (generation == m_generation)
                dismiss();
        });
    }
}

void TopNoticePresenter::answer(quint64 generation, bool primary)
{
    // Buttons act once, and only while their own notice is on screen and not leaving.
    if (generation != m_generation || m_answered || m_fading || !m_current)
        return;
    m_answered = true;
    const auto action = primary ? m_current->onPrimary : m_current->onSecondary;
    if (action)
        action();
    // The action may have shown a notice (it waits in the queue) but cannot have replaced this one.
    if (generation == m_generation)
        dismiss();
}

void TopNoticePresenter::dismiss()
{
    // Without a window, or while this presentation already fades out, there is nothing to do.
    if (!m_window || m_fading)
        return;
    m_fading = true;
    const quint64 generation = m_generation;
    QPointer<TopNoticePresenter> self(this);
    m_window->fadeOut(fadeOutTime, [self, generation] {
        if (self)
            self->fadedOut(generation);
    });
}

void TopNoticePresenter::fadedOut(quint64 generation)
{
    // An older fade-out's end changes nothing.
    if (generation != m_generation || !m_fading)
        return;
    m_window.reset();
    m_current.reset();
    m_fading = false;
    if (!m_queue.isEmpty())
        present(m_queue.takeFirst());
}
