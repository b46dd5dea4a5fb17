/*
 * Counts the living guards and, once holdQuitWhileBusy() has installed the event filter, holds
 * back the application's quit event while that count is above 0. The filter swallows the event and
 * notes it; the release of the last guard then queues a new quit.
 */
#include "UnfinishedWork.h"

#include "PlatformLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

UnfinishedWork::Guard::Guard(QString name)
    : m_name(std::move(name))
{
    ++UnfinishedWork::instance().m_count;
}

UnfinishedWork::Guard::~Guard() { UnfinishedWork::instance().finished(m_name); }

UnfinishedWork &UnfinishedWork::instance()
{
    static UnfinishedWork work;
    return work;
}

void UnfinishedWork::holdQuitWhileBusy()
{
    // Without an application m_holding stays false, so a later call can still install the filter.
    if (m_holding || !QCoreApplication::instance())
        return;
    m_holding = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void UnfinishedWork::finished(const QString &name)
{
    if (--m_count > 0)
        return;
    if (m_quitPending) {
        qCInfo(lcPlatform).noquote() << name << "finished; the program ends now";
        // Cleared before the queued quit runs, so work begun in between can defer that one afresh.
        m_quitPending = false;
        // Queued: the guard's coroutine is still unwinding.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
}

bool UnfinishedWork::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && m_count > 0) {
        if (!m_quitPending)
            qCInfo(lcPlatform) << "quit requested while work is going; it ends once the work is done";
        m_quitPending = true;
        emit quitDeferred();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
