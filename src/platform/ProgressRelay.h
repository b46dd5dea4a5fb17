#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

// Hands a background task's status texts to the main thread, one delivery pending at most however
// fast the task reports: either the latest text wins, or every text is shown in order. Held by a
// shared pointer, which each pending delivery keeps alive; `show` runs on the main thread and
// checks itself whether what it shows the text in still exists.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay>
{
public:
    enum class Texts { Latest, Every };

    explicit ProgressRelay(std::function<void(const QString &text)> show, Texts texts = Texts::Latest);

    // Any thread.
    void post(const QString &text);
    // Main thread, once the task's result is in: shows what is still on its way now, and nothing
    // after it. An awaited task that had already finished resumes its caller at once, before the
    // texts it posted are delivered; delivered later, they would stand in place of what follows.
    void finish();

private:
    void deliver();
    QStringList take();

    std::mutex m_mutex;
    QStringList m_pending;
    bool m_finished = false;
    const Texts m_texts;
    const std::function<void(const QString &)> m_show;
};
