/*
 * Maps the clock's delays and intervals to Qt timers bound to a context object.
 */
#include "WatchClock.h"

#include <QDateTime>
#include <QTimer>

double EventLoopClock::now() const { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

void EventLoopClock::after(std::chrono::milliseconds delay, QObject *context, std::function<void()> step)
{
    QTimer::singleShot(delay, context, std::move(step));
}

void EventLoopClock::every(std::chrono::milliseconds interval, QObject *context, std::function<void()> step)
{
    // The context owns the timer, so destroying it ends the steps; nothing else stops or deletes
    // the timer.
    auto *timer = new QTimer(context);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, context, std::move(step));
    timer->start();
}

EventLoopClock &EventLoopClock::instance()
{
    static EventLoopClock clock;
    return clock;
}
