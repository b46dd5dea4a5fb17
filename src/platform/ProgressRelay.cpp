/*
 * Passes texts from any thread to a callback through a list guarded by a mutex. The post that
 * finds the list empty queues one delivery on the application's thread, which empties the list and
 * shows what it took. finish() closes the relay and shows the rest itself.
 */
#include "ProgressRelay.h"

#include <QCoreApplication>

#include <utility>

ProgressRelay::ProgressRelay(std::function<void(const QString &text)> show, Texts texts)
    : m_texts(texts),
      m_show(std::move(show))
{}

void ProgressRelay::post(const QString &text)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        // Read before Latest clears the list: a list with texts in it means a delivery is already
        // queued, and it will take this text too.
        const bool pending = !m_pending.isEmpty();
        if (m_texts == Texts::Latest)
            m_pending.clear();
        m_pending.append(text);
        if (pending)
            return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
}

QStringList ProgressRelay::take()
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return {};
    return std::exchange(m_pending, {});
}

void ProgressRelay::deliver()
{
    // take() has released the lock before m_show runs, so the callback may post again without
    // deadlock.
    for (const QString &text : take())
        m_show(text);
}

void ProgressRelay::finish()
{
    QStringList texts;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_finished = true;
        texts = std::exchange(m_pending, {});
    }
    for (const QString &text : texts)
        m_show(text);
}
