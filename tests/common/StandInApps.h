#pragma once

// A stand-in application is listed among the running ones as soon as its process runs, but holds
// its quit signal only once it has written "app started <bundle id>" to the simulated Mac's events
// log. A quit request before that ends it at once, whatever its answer should be: a test that
// asks an application to quit waits for that line first.

#include "Simulation.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QTest>

namespace StandInApps {

// Where the log ends now: a start after this point is one that comes later.
inline qint64 eventsEnd() { return QFileInfo(Simulation::eventsPath()).size(); }

inline bool startedSince(qint64 offset, const QString &bundleID)
{
    const QByteArray tail = "\tapp\tstarted\t" + bundleID.toUtf8();
    for (const QByteArray &line : TestFiles::readFile(Simulation::eventsPath()).mid(offset).split('\n')) {
        if (line.endsWith(tail))
            return true;
    }
    return false;
}

// Waits until the application has started since `offset`; false after the (scaled) limit.
inline bool waitUntilStarted(qint64 offset, const QString &bundleID, int limitMs = 20000)
{
    return QTest::qWaitFor([&] { return startedSince(offset, bundleID); }, TestTime::scaled(limitMs));
}

} // namespace StandInApps
