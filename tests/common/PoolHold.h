#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include "TestTime.h"

#include <memory>

// Keeps every thread of Qt's global pool busy until release() or the end of the scope. Work handed
// to the pool meanwhile waits in its queue, so an operation started now is still running when its
// start returns: on a loaded machine its worker could otherwise end before the coroutine awaits it,
// and the operation would be over before the test looks.
class PoolHold
{
public:
    PoolHold()
        : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i) {
            QThreadPool::globalInstance()->start([gates = m_gates] {
                gates->taken.release();
                gates->go.acquire();
            });
        }
        // Work of an earlier test may still hold a thread; ours take each as it comes free.
        if (!m_gates->taken.tryAcquire(m_count, TestTime::scaled(60000)))
            qFatal("the thread pool did not come free");
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    void release()
    {
        m_gates->go.release(m_count);
        m_count = 0;
    }

private:
    // Shared with the held threads, which may still be waking when the hold is gone.
    struct Gates {
        QSemaphore taken;
        QSemaphore go;
    };
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    int m_count;
};
