#pragma once

#include <QCoroTask>
#include <QTest>

#include "TestTime.h"

#include <optional>

// Runs a task to its end on the event loop of the test's thread, so that signals and timers of
// the operation are served meanwhile; aborts the test run when it takes longer than `ms`.
template <typename T>
T finish(QCoro::Task<T> task, int ms = 120000)
{
    std::optional<T> result;
    [](QCoro::Task<T> t, std::optional<T> &out) -> QCoro::Task<> { out = co_await t; }(std::move(task), result);
    if (!QTest::qWaitFor([&] { return result.has_value(); }, TestTime::scaled(ms)))
        qFatal("the operation did not end");
    return *result;
}

inline void finish(QCoro::Task<> task, int ms = 120000)
{
    bool done = false;
    [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
        co_await t;
        flag = true;
    }(std::move(task), done);
    if (!QTest::qWaitFor([&] { return done; }, TestTime::scaled(ms)))
        qFatal("the operation did not end");
}
