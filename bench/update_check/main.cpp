// The update check's application part inside a sample Mac with the stand-in web (variant "web"):
// 500 feed and 500 App Store applications checked at once, beside curl fetching the same URLs
// through the same proxy with six connections at a time, and with twelve (ours has six for each
// of the two hosts); and the appcast reader on a 10 MB feed beside xmllint --stream. Each with its
// processor time, which a loaded machine changes less than the wall time.
//
//   bench-update-check [--apps N] [--feed-mb M]
//   bench-update-check --nested-mb M      only the reader on M MiB of nested start tags
//   bench-update-check --slow-feeds N     only N feeds of one host that never answer, with a
//                                         deadline of 2 s
// Prints milliseconds and the peak memory; run by scripts/bench inside the sandbox.

#include "Simulation.h"
#include "TestFiles.h"
#include "UpdateChecker.h"
#include "UrlSession.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace {

const QString web = QStringLiteral("/private/var/macsim/web");

double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Processor milliseconds, user and system, of this process's threads or of its waited-for children.
double cpuMs(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return (seconds(usage.ru_utime) + seconds(usage.ru_stime)) * 1000.0;
}

double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The least of each figure over the rounds: a shared machine's load comes and goes.
struct Best {
    double wall = 1e12, cpu = 1e12, mainThread = 1e12;
    void add(double w, double c, double m = 0)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
        mainThread = std::min(mainThread, m);
    }
};

double peakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QByteArray feed(int items)
{
    QByteArray text =
        "<?xml version=\"1.0\"?>\n<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<channel>\n";
    for (int i = 0; i < items; ++i)
        text += "<item><title>Release " + QByteArray::number(i) + "</title><sparkle:channel>"
                + (i % 3 == 0 ? "beta" : "") + "</sparkle:channel><enclosure url=\"https://feeds.example/r"
                + QByteArray::number(i) + ".zip\" sparkle:shortVersionString=\"1." + QByteArray::number(i)
                + "\" sparkle:version=\"" + QByteArray::number(i)
                + "\"/><description><![CDATA[<p>Notes for this release.</p>]]></description></item>\n";
    return text + "</channel></rss>\n";
}

QCoro::Task<int> checkAll(QList<UpdateChecker::InstalledApp> apps)
{
    std::vector<QCoro::Task<UpdateChecker::Answer>> checks;
    for (const UpdateChecker::InstalledApp &app : apps)
        checks.push_back(app.fromAppStore ? UpdateChecker::checkAppStore(app) : UpdateChecker::checkFeed(app));
    int updates = 0;
    for (auto &check : checks) {
        const UpdateChecker::Answer answer = co_await check;
        updates += answer.update ? 1 : 0;
    }
    co_return updates;
}

// Wall and processor milliseconds of one run of a tool.
std::pair<double, double> runTool(const QString &program, const QStringList &arguments)
{
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        std::fprintf(stderr, "%s failed (%d)\n", qPrintable(program), process.exitCode());
    return {double(clock.nsecsElapsed()) / 1e6, cpuMs(RUSAGE_CHILDREN) - cpuBefore};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int count = args.contains("--apps") ? args.at(args.indexOf("--apps") + 1).toInt() : 500;
    const int feedMB = args.contains("--feed-mb") ? args.at(args.indexOf("--feed-mb") + 1).toInt() : 10;
    if (args.contains("--slow-feeds")) {
        const int slow = args.at(args.indexOf("--slow-feeds") + 1).toInt();
        UrlSession::defaultDeadline = std::chrono::milliseconds(2000);
        QList<UpdateChecker::InstalledApp> hanging;
        for (int i = 0; i < slow; ++i) {
            const QString path = web + "/feeds.example/bench/slow" + QString::number(i) + ".xml";
            TestFiles::writeFile(path, feed(1));
            TestFiles::writeFile(path + ".how", "hang\n");
            hanging.append({"/Applications/Slow" + QString::number(i) + ".app", "Slow" + QString::number(i),
                            "com.bench.slow" + QString::number(i), "1.0", "1", false,
                            QUrl(QStringLiteral("https://feeds.example/bench/slow%1.xml").arg(i))});
        }
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        int found = 0;
        [](QList<UpdateChecker::InstalledApp> list, int &updates, bool &flag) -> QCoro::Task<> {
            updates = co_await checkAll(std::move(list));
            flag = true;
        }(hanging, found, done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("%d slow feeds on one host, deadline 2000 ms: check %.0f ms\n", slow,
                    double(clock.nsecsElapsed()) / 1e6);
        return found == 0 ? 0 : 1;
    }
    if (args.contains("--nested-mb")) {
        QByteArray nested = "<rss><item><enclosure sparkle:shortVersionString=\"1.5\"/></item>";
        const qsizetype size = qsizetype(args.at(args.indexOf("--nested-mb") + 1).toInt()) * 1024 * 1024;
        nested.reserve(size + 3);
        while (nested.size() < size)
            nested += "<a>";
        const double before = peakMiB();
        QElapsedTimer clock;
        clock.start();
        const UpdateChecker::Appcast parsed = UpdateChecker::parseAppcast(nested);
        std::printf("nested feed of %.1f MiB: %lld items in %.0f ms, peak memory %.0f MiB (%.0f MiB before reading)\n",
                    double(nested.size()) / 1048576.0, qlonglong(parsed.items.size()),
                    double(clock.nsecsElapsed()) / 1e6, peakMiB(), before);
        return 0;
    }

    // The answers on the stand-in web, and the URL list for curl.
    QList<UpdateChecker::InstalledApp> apps;
    QStringList urls;
    const QByteArray smallFeed = feed(20);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("com.bench.store%1").arg(i);
        const QUrl lookup = UpdateChecker::lookupUrl(id, QStringLiteral("DE"));
        TestFiles::writeFile(web + "/itunes.apple.com/lookup?" + lookup.query(QUrl::FullyEncoded),
                             R"({"resultCount":1,"results":[{"kind":"mac-software","version":"2.0","trackId":)"
                                 + QByteArray::number(1000 + i) + "}]}");
        apps.append({"/Applications/Store" + QString::number(i) + ".app", "Store" + QString::number(i), id, "1.0", "1",
                     true, std::nullopt});
        urls.append(lookup.toString(QUrl::FullyEncoded));

        const QUrl feedUrl(QStringLiteral("https://feeds.example/bench/feed%1.xml").arg(i));
        TestFiles::writeFile(web + "/feeds.example/bench/feed" + QString::number(i) + ".xml", smallFeed);
        apps.append({"/Applications/Feed" + QString::number(i) + ".app", "Feed" + QString::number(i),
                     "com.bench.feed" + QString::number(i), "1.0", "1", false, feedUrl});
        urls.append(feedUrl.toString());
    }
    const QString port = Simulation::state("network", "https-proxy").value_or(QString());
    const QString config = QDir::tempPath() + "/bench-update-urls.txt";
    {
        QByteArray lines;
        for (const QString &url : urls)
            lines += "url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\n";
        TestFiles::writeFile(config, lines);
    }

    const auto curl = [&](int connections) {
        return runTool("curl", {"--silent", "--no-progress-meter", "--parallel", "--parallel-max",
                                QString::number(connections), "--proxy", "http://127.0.0.1:" + port, "--cacert",
                                "/Library/Keychains/System.keychain", "--config", config});
    };
    // Three rounds, ours and curl's in turn.
    Best check, curl6, curl12;
    int fewest = int(apps.size());
    QElapsedTimer clock;
    for (int round = 0; round < 3; ++round) {
        int updates = 0;
        bool done = false;
        const double cpuBefore = cpuMs(RUSAGE_SELF), mainBefore = threadCpuMs();
        clock.start();
        [](QList<UpdateChecker::InstalledApp> list, int &found, bool &flag) -> QCoro::Task<> {
            found = co_await checkAll(std::move(list));
            flag = true;
        }(apps, updates, done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        check.add(double(clock.nsecsElapsed()) / 1e6, cpuMs(RUSAGE_SELF) - cpuBefore, threadCpuMs() - mainBefore);
        fewest = std::min(fewest, updates);
        const auto [wall6, cpu6] = curl(6);
        curl6.add(wall6, cpu6);
        const auto [wall12, cpu12] = curl(12);
        curl12.add(wall12, cpu12);
    }

    // The appcast reader on a large feed.
    const qsizetype itemBytes = feed(1001).size() - feed(1).size();
    const QByteArray big = feed(int(qsizetype(feedMB) * 1000 * 1000 * 1000 / itemBytes));
    const QString bigPath = QDir::tempPath() + "/bench-appcast.xml";
    TestFiles::writeFile(bigPath, big);
    UpdateChecker::Appcast parsed;
    Best reader, xmllint;
    for (int round = 0; round < 5; ++round) {
        const double cpuBefore = threadCpuMs();
        clock.restart();
        parsed = UpdateChecker::parseAppcast(big);
        reader.add(double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore);
        const auto [wall, cpu] = runTool("xmllint", {"--stream", "--noout", bigPath});
        xmllint.add(wall, cpu);
    }

    std::printf("applications checked:          %lld (%d updates), best of 3, wall and processor ms\n",
                qlonglong(apps.size()), fewest);
    std::printf("update check, all at once:     %6.0f  %6.0f  (main thread %.0f)\n", check.wall, check.cpu,
                check.mainThread);
    std::printf("curl --parallel-max 6:         %6.0f  %6.0f\n", curl6.wall, curl6.cpu);
    std::printf("curl --parallel-max 12:        %6.0f  %6.0f\n", curl12.wall, curl12.cpu);
    std::printf("appcast of %.1f MB (%lld items), best of 5, wall and processor ms:\n", double(big.size()) / 1e6,
                qlonglong(parsed.items.size()));
    std::printf("  appcast reader:              %6.0f  %6.0f\n", reader.wall, reader.cpu);
    std::printf("  xmllint --stream --noout:    %6.0f  %6.0f\n", xmllint.wall, xmllint.cpu);
    std::printf("peak memory:                   %.0f MiB\n", peakMiB());
    QFile::remove(config);
    QFile::remove(bigPath);
    // Every application, from the App Store and from a feed, has an update on the stand-in web.
    if (fewest != apps.size()) {
        std::fprintf(stderr, "bench-update-check: %d updates found for %lld applications\n", fewest,
                     qlonglong(apps.size()));
        return 1;
    }
    return 0;
}
