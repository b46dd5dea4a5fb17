#pragma once

#include "TestTime.h"

#include <QtGlobal>

#include <chrono>
#include <future>
#include <thread>

// Runs `work` on a thread of its own and waits for its result; a call that waits for ever (a reader
// opening a FIFO) ends the test run, naming `what`, instead of holding it.
template <typename Work>
auto endsWithin(Work work, const char *what, int ms = 20000)
{
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(std::chrono::milliseconds(TestTime::scaled(ms))) != std::future_status::ready)
        qFatal("%s did not end: a reader waits", what);
    return result.get();
}
