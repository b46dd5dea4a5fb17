#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// Hands a background task's status texts to the main thread: the latest text wins, and one
// delivery is pending at most however fast the task reports. Held by a shared pointer, which each
// pending delivery keeps alive; `show` runs on the main thread and checks itself whether what it
// shows the text in still exists.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay>
{
public:
    explicit ProgressRelay(std::function<void(const QString &text)> show);

    // Any thread.
    void post(const QString &text);

private:
    void deliver();

    std::mutex m_mutex;
    QString m_latest;
    bool m_pending = false;
    const std::function<void(const QString &)> m_show;
};
