#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Time for the watcher and the notices: the wall clock and steps on the main thread after a delay
// or at an interval. Tests hand in their own clock and run the steps themselves.
class WatchClock
{
public:
    virtual ~WatchClock() = default;

    // Seconds since 1970.
    virtual double now() const = 0;
    // Runs `step` once after `delay`, unless `context` is gone by then.
    virtual void after(std::chrono::milliseconds delay, QObject *context, std::function<void()> step) = 0;
    // Runs `step` every `interval` until `context` is gone; the first run comes after one interval.
    virtual void every(std::chrono::milliseconds interval, QObject *context, std::function<void()> step) = 0;
};

// Qt's timers on the main thread's event loop.
class EventLoopClock : public WatchClock
{
public:
    double now() const override;
    void after(std::chrono::milliseconds delay, QObject *context, std::function<void()> step) override;
    void every(std::chrono::milliseconds interval, QObject *context, std::function<void()> step) override;

    static EventLoopClock &instance(); // shape: holds no state
};
