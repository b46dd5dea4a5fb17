#include "ProgressRelay.h"

#include <QCoreApplication>

ProgressRelay::ProgressRelay(std::function<void(const QString &text)> show)
    : m_show(std::move(show))
{}

void ProgressRelay::post(const QString &text)
{
    {
        std::lock_guard lock(m_mutex);
        m_latest = text;
        if (m_pending)
            return;
        m_pending = true;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
}

void ProgressRelay::deliver()
{
    QString text;
    {
        std::lock_guard lock(m_mutex);
        text = std::move(m_latest);
        m_pending = false;
    }
    m_show(text);
}
