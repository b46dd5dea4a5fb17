#pragma once

// Every test's limits scale with one factor, CLEARNOOK_TEST_TIME_FACTOR (default 3), so that a
// loaded two-core machine passes while a hang is still caught. A limit only ends a wait that
// never ends; it is never a measurement. This header is included before every source of the
// tests (see tests/common/CMakeLists.txt), so that Qt's QTRY_* macros scale as well.

#include <QtTest/qtestcase.h>

#include <cstdlib>

namespace TestTime {

inline double factor()
{
    static const double value = [] {
        const char *text = std::getenv("CLEARNOOK_TEST_TIME_FACTOR");
        const double given = text ? std::atof(text) : 0.0;
        return given > 0.0 ? given : 3.0;
    }();
    return value;
}

// A limit of `ms` milliseconds on this machine.
inline int scaled(int ms) { return int(double(ms) * factor()); }

} // namespace TestTime

// Every QTRY_* macro waits through QTRY_IMPL: the same loop, over the scaled limit.
// clang-format off
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) \
    const int qt_test_timeoutValue = TestTime::scaled(timeout); \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) } \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
// clang-format on
