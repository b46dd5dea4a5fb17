#include "StartupProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

// Milliseconds since the kernel started this process (its exec included), or -1.
qint64 msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat")); // shape: the kernel's own file
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces, start behind its last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const qint64 startTicks = fields.value(19).toLongLong(&ok); // field 22, starttime
    timespec now{};
    if (!ok || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return nowMs - startTicks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// Milliseconds of processor time (user and system, every thread) this process has used: on a
// loaded machine the wall time follows the others' load, this does not.
qint64 processorMs()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    const auto ms = [](const timeval &t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

void StartupProbe::watch(QQuickWindow *window)
{
    const QByteArray mode = qgetenv("CLEARNOOK_STARTUP_PROBE");
    if (mode.isEmpty() || !window)
        return;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [mode] {
            qInfo("first frame %lld ms after the process started, %lld ms of processor time", msSinceProcessStart(),
                  processorMs());
            if (mode == "quit")
                QCoreApplication::quit();
        },
        Qt::SingleShotConnection);
}
