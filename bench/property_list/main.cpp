// The property-list reader on a large XML list of a launch job's shape (fixed content), timed as
// the launch scan reads one: parse only, the bytes already read, with the rate in MB/s.
//   bench-property-list --write FILE [MB]     an XML property list of about MB megabytes
//   bench-property-list FILE                  one measured parse
#include "PropertyList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

int write(const QString &path, int megabytes)
{
    // Strings with entities and umlauts, integers, booleans, reals, dates and nested containers, as
    // launch jobs and preferences hold them.
    QVariantList jobs;
    qint64 size = 0;
    for (int i = 0; size < qint64(megabytes) * 1000 * 1000; ++i) {
        QVariantMap job{
            {QStringLiteral("Label"), QStringLiteral("com.maker.agent%1").arg(i)},
            {QStringLiteral("ProgramArguments"),
             QVariantList{QStringLiteral("/Applications/Maker.app/Contents/MacOS/Maker"), QStringLiteral("--sync"),
                          QStringLiteral("--folder=/Users/anna/Documents/Fotos & Entwürfe <%1>").arg(i)}},
            {QStringLiteral("EnvironmentVariables"),
             QVariantMap{{QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")},
                         {QStringLiteral("MAKER_MODE"), QStringLiteral("hintergrund")}}},
            {QStringLiteral("RunAtLoad"), true},
            {QStringLiteral("KeepAlive"), QVariantMap{{QStringLiteral("SuccessfulExit"), false}}},
            {QStringLiteral("StartInterval"), qint64(3600 + i)},
            {QStringLiteral("Nice"), 1.5},
            {QStringLiteral("Since"), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC).addSecs(i)},
        };
        size += 900;
        jobs.append(job);
    }
    const QByteArray bytes = PropertyList::toXml(QVariantMap{{QStringLiteral("Jobs"), jobs}});
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == u"--write")
        return write(args[1], args.size() > 2 ? args[2].toInt() : 20);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench-property-list --write FILE [MB] | bench-property-list FILE\n");
        return 2;
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    QElapsedTimer timer;
    timer.start();
    const PropertyList::Parsed parsed = PropertyList::parse(bytes);
    const qint64 ns = timer.nsecsElapsed();
    if (!parsed.ok()) {
        std::fprintf(stderr, "bench-property-list: %s\n", qPrintable(parsed.error));
        return 1;
    }
    const double seconds = double(ns) / 1e9;
    std::printf("bytes %lld, parse %.0f ms, %.1f MB/s\n", qlonglong(bytes.size()), seconds * 1000,
                double(bytes.size()) / 1e6 / seconds);
    return 0;
}
