/*
 * Checks how PerformanceProbe turns raw kernel figures into what is displayed. The memory tests
 * feed hand-made statistics through memoryFrom and read back used and compressed bytes, load per
 * core, boot date and defaults, while the pressure wording is tested on a MemoryInfo directly. The
 * grouping test passes two process samples to groups and checks the merged result. The inputs are
 * built in the tests, so the expected values don't depend on the machine.
 */
#include "PerformanceProbe.h"

#include <gtest/gtest.h>

namespace {

KernelStatistics::Memory figures(quint64 total, KernelStatistics::PageCounts pages)
{
    KernelStatistics::Memory memory;
    memory.physicalBytes = total;
    // Must equal the page constant in UsedMemoryFormula, as the expected byte counts there are
    // multiples of it.
    memory.pageSize = 4096;
    memory.pages = pages;
    return memory;
}

KernelStatistics::Process process(const char *path, quint64 footprint, quint64 cpuTimeNs)
{
    return {footprint, cpuTimeNs, QString::fromUtf8(path)};
}

} // namespace

TEST(PerformanceProbe, UsedMemoryFormula)
{
    struct Case {
        const char *what;
        quint64 total;
        KernelStatistics::PageCounts pages;
        quint64 used;
        quint64 compressed;
    };
    const quint64 page = 4096;
    // Page counts are in the order internal, purgeable, wired, compressed. Used is internal minus
    // purgeable, plus wired and compressed: 100 - 20 + 30 + 5 = 115 pages. The difference stops at
    // 0, so 10 - 50 adds nothing, and the sum is capped at the total: 90 + 20 + 10 = 120 becomes
    // 100. The compressed figure is not capped, even with a total of 0.
    const Case cases[] = {
        {"application, wired and compressed", 1000 * page, {100, 20, 30, 5}, (80 + 30 + 5) * page, 5 * page},
        {"purgeable above internal counts 0", 1000 * page, {10, 50, 30, 5}, (30 + 5) * page, 5 * page},
        {"never above total", 100 * page, {90, 0, 20, 10}, 100 * page, 10 * page},
        {"no memory known", 0, {90, 0, 20, 10}, 0, 10 * page},
    };
    for (const Case &c : cases) {
        const MemoryInfo info = PerformanceProbe::memoryFrom(figures(c.total, c.pages));
        EXPECT_EQ(info.used, c.used) << c.what;
        EXPECT_EQ(info.compressed, c.compressed) << c.what;
        EXPECT_LE(info.used, info.total) << c.what;
    }
    // A total of 0 must give the fraction 0, not a division by zero.
    EXPECT_EQ(PerformanceProbe::memoryFrom(figures(0, {})).usedFraction(), 0.0);
    EXPECT_DOUBLE_EQ(PerformanceProbe::memoryFrom(figures(1000 * page, {500, 0, 0, 0})).usedFraction(), 0.5);
}

TEST(PerformanceProbe, UnreadableFiguresKeepDefaults)
{
    const MemoryInfo info = PerformanceProbe::memoryFrom({});
    EXPECT_EQ(info.total, 0u);
    EXPECT_EQ(info.used, 0u);
    EXPECT_EQ(info.swapUsed, 0u);
    // Without a reading, pressure is 1, which PressureText below shows as "Normal".
    EXPECT_EQ(info.pressure, 1);
    EXPECT_EQ(info.load, 0.0);
    EXPECT_EQ(info.bootDate, std::nullopt);
}

TEST(PerformanceProbe, LoadPerCoreAndBootDate)
{
    struct Case {
        int cores;
        double load;
        double perCore;
    };
    // A core count of 0 leaves the load undivided, just as one core does; with four, 2.0 becomes
    // 0.5.
    for (const Case &c : {Case{0, 1.5, 1.5}, Case{1, 1.5, 1.5}, Case{4, 2.0, 0.5}}) {
        KernelStatistics::Memory memory;
        memory.activeProcessorCount = c.cores;
        memory.loadAverage = c.load;
        EXPECT_DOUBLE_EQ(PerformanceProbe::memoryFrom(memory).load, c.perCore) << c.cores;
    }
    KernelStatistics::Memory memory;
    memory.bootTime = 1714557600;
    memory.swapUsedBytes = 7;
    memory.pressureLevel = 4;
    const MemoryInfo info = PerformanceProbe::memoryFrom(memory);
    EXPECT_EQ(info.bootDate, QDateTime::fromSecsSinceEpoch(1714557600, Qt::UTC));
    EXPECT_EQ(info.swapUsed, 7u);
    EXPECT_EQ(info.pressure, 4);
}

TEST(PerformanceProbe, PressureText)
{
    // Levels between the named steps take the lower step's text, so 3 reads like 2, and 7 reads
    // like 4.
    const std::pair<int, const char *> cases[] = {{0, "Normal"}, {1, "Normal"},   {2, "Erhöht"},
                                                  {3, "Erhöht"}, {4, "Kritisch"}, {7, "Kritisch"}};
    for (const auto &[level, text] : cases) {
        MemoryInfo info;
        info.pressure = level;
        EXPECT_EQ(info.pressureText(), QString::fromUtf8(text)) << level;
    }
}

TEST(PerformanceProbe, GroupsByOutermostBundle)
{
    const quint64 s = 1000000000;
    // CPU use is the growth in CPU time between two entries with the same key. Process 7 drops
    // from 9 s to 1 s, as when its number passes to a new process, and must count as 0 rather than
    // negative.
    const PerformanceProbe::Sample first{
        {1, process("/Applications/Maker.app/Contents/MacOS/Maker", 0, 10 * s)},
        {2, process("/Applications/Maker.app/Contents/Library/LoginItems/H.app/Contents/MacOS/H", 0, 0)},
        {4, process("/usr/bin/tool", 0, 3 * s)},
        {5, process("/usr/bin/tool", 0, 0)},
        {6, process("/opt/busy", 0, 0)},
        {7, process("/opt/reused", 0, 9 * s)},
    };
    const PerformanceProbe::Sample second{
        {1, process("/Applications/Maker.app/Contents/MacOS/Maker", 100, 10 * s + s / 2)},
        {2, process("/Applications/Maker.app/Contents/Library/LoginItems/H.app/Contents/MacOS/H", 20, s / 4)},
        {3, process("/Applications/Maker.app/Contents/Resources/worker", 30, 5 * s)}, // started meanwhile
        {4, process("/usr/bin/tool", 40, 3 * s)},
        {5, process("/usr/bin/tool", 50, s / 10)},
        {6, process("/opt/busy", 60, 2 * s)}, // two cores for the whole second
        {7, process("/opt/reused", 70, 1 * s)},
        {8, process("", 999, 0)},
    };
    const QList<ProcessGroup> groups = PerformanceProbe::groups(first, second);
    // Eight processes make four groups: 1 to 3 share the outer bundle, 4 and 5 share a path, and 8
    // is dropped for its empty path despite having the largest footprint. The groups come by
    // falling memory: 150, 90, 70, 60.
    ASSERT_EQ(groups.size(), 4);

    EXPECT_EQ(groups.at(0).key, QStringLiteral("/Applications/Maker.app"));
    EXPECT_EQ(groups.at(0).name, QStringLiteral("Maker"));
    EXPECT_EQ(groups.at(0).bundleURL, QStringLiteral("/Applications/Maker.app"));
    EXPECT_EQ(groups.at(0).memory, 150u);
    EXPECT_EQ(groups.at(0).count, 3);
    // 0.5 s + 0.25 s over one second is 75 %. Process 3 adds memory and count but no CPU, having
    // no earlier entry to compare its 5 s with.
    EXPECT_NEAR(groups.at(0).cpu, 75.0, 1e-9);

    EXPECT_EQ(groups.at(1).key, QStringLiteral("/usr/bin/tool"));
    EXPECT_EQ(groups.at(1).name, QStringLiteral("tool"));
    EXPECT_EQ(groups.at(1).bundleURL, std::nullopt);
    EXPECT_EQ(groups.at(1).count, 2);
    EXPECT_EQ(groups.at(1).memory, 90u);
    EXPECT_NEAR(groups.at(1).cpu, 10.0, 1e-9);

    EXPECT_EQ(groups.at(2).name, QStringLiteral("reused"));
    EXPECT_EQ(groups.at(2).cpu, 0.0);
    EXPECT_EQ(groups.at(3).name, QStringLiteral("busy"));
    EXPECT_NEAR(groups.at(3).cpu, 200.0, 1e-9);
    EXPECT_TRUE(PerformanceProbe::groups({}, {}).isEmpty());
    // Samples taken further apart: the use is per second of the time between them.
    EXPECT_NEAR(PerformanceProbe::groups(first, second, 4.0).at(3).cpu, 50.0, 1e-9);
}
