/*
 * Builds small imitations of /proc in temporary folders and checks the process and memory figures
 * that KernelStatistics reads from them. statLine and status make the file texts, addProcess lays
 * them out as a process folder, and the tests pass the root folder to processesAt, memoryAt or a
 * ProcessReader. The two tests of a kept reader rewrite files between passes of the same reader,
 * so their order of writes and reads is part of what they check. The last two tests ask a folder
 * that does not exist and the real /proc.
 */
#include "KernelStatistics.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// The readers over a folder shaped like /proc.

namespace {

// `faults`: minflt, cminflt, majflt, cmajflt; `sizes`: vsize and rss.
QByteArray statLine(const QByteArray &name, quint64 utime, quint64 stime, quint64 startTicks = 12345,
                    const QByteArray &faults = "100 0 0 0", const QByteArray &sizes = "1000 10")
{
    // pid (name) state, then fields 4 … 9, the faults (10 … 13), utime (14), stime (15), … the
    // start time (22), vsize (23), rss (24).
    return "42 (" + name + ") S 1 42 42 0 -1 4194560 " + faults + " " + QByteArray::number(utime) + " "
           + QByteArray::number(stime) + " 0 0 20 0 1 0 " + QByteArray::number(startTicks) + " " + sizes + "\n";
}

// A null argument leaves its line out altogether, which differs from a figure of 0. VmRSS and
// RssFile are there as figures that must stay out of the footprint: with 100, 20 and 3 the
// expected sum is 123 kB, without the 999 and the 500.
QByteArray status(const char *anon, const char *shmem, const char *swap)
{
    QByteArray text = "Name:\tx\nState:\tS (sleeping)\nVmRSS:\t  999 kB\n";
    if (anon)
        text += QByteArray("RssAnon:\t") + anon + " kB\n";
    text += "RssFile:\t   500 kB\n";
    if (shmem)
        text += QByteArray("RssShmem:\t") + shmem + " kB\n";
    if (swap)
        text += QByteArray("VmSwap:\t") + swap + " kB\n";
    return text;
}

// The ASSERT macros need a function returning void and leave only this helper, so the calling test
// runs on after a failure here.
void addProcess(const QString &proc, int pid, const QByteArray &exe, const QByteArray &stat,
                const QByteArray &statusText)
{
    const QString dir = proc + "/" + QString::number(pid);
    ASSERT_TRUE(TestFiles::writeFile(dir + "/stat", stat));
    ASSERT_TRUE(TestFiles::writeFile(dir + "/status", statusText));
    // The link comes last because writing the two files is what brings the process folder into
    // being. Its target need not exist, since symlink stores the text as it is; an empty exe
    // leaves the process without a link.
    if (!exe.isEmpty()) {
        ASSERT_EQ(::symlink(exe.constData(), QFile::encodeName(dir + "/exe").constData()), 0);
    }
}

} // namespace

TEST(KernelStatistics, ProcessesFromProc)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString proc = dir.path();
    // stat counts processor time in clock ticks. At 100 ticks a second one tick is 10,000,000 ns,
    // so the 30 + 20 ticks of process 10 come to 500,000,000 ns.
    const quint64 tick = 1000000000ULL / quint64(::sysconf(_SC_CLK_TCK));
    addProcess(proc, 10, "/Applications/A.app/Contents/MacOS/A", statLine("A", 30, 20), status("100", "20", "3"));
    // A name holding ") " and spaces: the fields follow the last ')'.
    addProcess(proc, 11, "/opt/odd", statLine("a) S 1 (b", 7, 3), status("1", "0", "0"));
    addProcess(proc, 18, "/opt/odd", statLine("x\n) 9 9", 1, 1), status("1", "0", "0")); // a line feed too
    // Linux appends " (deleted)" to the link once the executable has been unlinked; the expected
    // path is the one without it.
    addProcess(proc, 12, "/opt/gone (deleted)", statLine("g", 1, 1), status("2", "0", "0"));
    addProcess(proc, 13, "", statLine("noexe", 1, 1), status("1", "0", "0"));            // exe unreadable
    // The bytes ff and fe occur in no valid UTF-8. Such a process is left out, and so is a second
    // one with the same link.
    addProcess(proc, 14, "/opt/\xff\xfe", statLine("bad", 1, 1), status("1", "0", "0")); // not UTF-8
    addProcess(proc, 19, "/opt/\xff\xfe", statLine("bad", 1, 1), status("1", "0", "0")); // … again
    // The line breaks off before the times, so the process is left out although its link and
    // status are complete.
    addProcess(proc, 15, "/opt/cut", "15 (cut) S 1 2 3", status("1", "0", "0"));         // ended mid-read
    // With none of the three memory lines the process is left out, rather than listed with a
    // footprint of 0.
    addProcess(proc, 16, "/opt/kernel", statLine("k", 1, 1), status(nullptr, nullptr, nullptr));
    addProcess(proc, 17, "relative", statLine("r", 1, 1), status("1", "0", "0"));
    // A kernel thread (PF_KTHREAD in the flags) is passed over before its links are asked.
    addProcess(proc, 20, "/opt/kthread", QByteArray(statLine("kt", 1, 1)).replace(" 4194560 ", " 2097152 "),
               status("1", "0", "0"));
    // Entries whose names are not numbers must not be taken for processes, even when they hold a
    // well-formed stat.
    ASSERT_TRUE(TestFiles::writeFile(proc + "/self/stat", statLine("self", 1, 1)));
    ASSERT_TRUE(TestFiles::writeFile(proc + "/meminfo", "MemTotal: 1 kB\n"));

    const auto processes = KernelStatistics::processesAt(QFile::encodeName(proc));
    // Of the eleven numbered folders only 10, 11, 12 and 18 remain.
    EXPECT_EQ(processes.keys().size(), 4);
    ASSERT_TRUE(processes.contains(10));
    EXPECT_EQ(processes[10].path, QStringLiteral("/Applications/A.app/Contents/MacOS/A"));
    EXPECT_EQ(processes[10].footprintBytes, 123u * 1024);
    EXPECT_EQ(processes[10].cpuTimeNs, 50 * tick);
    ASSERT_TRUE(processes.contains(11));
    EXPECT_EQ(processes[11].cpuTimeNs, 10 * tick);
    ASSERT_TRUE(processes.contains(12));
    EXPECT_EQ(processes[12].path, QStringLiteral("/opt/gone"));
    ASSERT_TRUE(processes.contains(18));
    EXPECT_EQ(processes[18].path, QStringLiteral("/opt/odd"));
    EXPECT_EQ(processes[18].cpuTimeNs, 2 * tick);
}

// A reader kept between readings reads a process's executable once; stat and status each time.
// A process id that names another process by now (a later start, or an exec's new name) is read
// afresh, and an ended process is forgotten.
TEST(KernelStatistics, ReaderReadsTheExecutableOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString proc = dir.path();
    const quint64 tick = 1000000000ULL / quint64(::sysconf(_SC_CLK_TCK));
    addProcess(proc, 20, "/opt/first", statLine("first", 1, 1), status("1", "0", "0"));
    addProcess(proc, 21, "/opt/ends", statLine("ends", 1, 1), status("1", "0", "0"));
    KernelStatistics::ProcessReader reader(QFile::encodeName(proc));
    // This pass fills what the reader keeps; the changes below are measured against it.
    ASSERT_EQ(reader.read().size(), 2);

    const QByteArray link = QFile::encodeName(proc + "/20/exe");
    // symlink fails when the name is taken, so the old link has to go first.
    const auto relink = [&](const char *target) {
        ASSERT_EQ(::unlink(link.constData()), 0);
        ASSERT_EQ(::symlink(target, link.constData()), 0);
    };
    // The name and start time in stat stay as they were, so the kept path must win over this new
    // target.
    relink("/opt/not-read");
    ASSERT_TRUE(TestFiles::writeFile(proc + "/20/stat", statLine("first", 4, 2)));
    ASSERT_TRUE(TestFiles::writeFile(proc + "/20/status", status("7", "0", "0")));
    ASSERT_TRUE(QDir(proc + "/21").removeRecursively());
    auto now = reader.read();
    EXPECT_EQ(now.keys(), QList<qint32>{20});
    EXPECT_EQ(now[20].path, QStringLiteral("/opt/first"));
    EXPECT_EQ(now[20].cpuTimeNs, 6 * tick);
    EXPECT_EQ(now[20].footprintBytes, 7u * 1024);

    struct Case {
        QByteArray stat;
        const char *exe;
    };
    // The order matters, as both cases go through the same reader. The first keeps the name and
    // moves the start time from 12345 to 99999; the second keeps 99999 and changes only the name,
    // so each tests one reason for reading the link again.
    const Case cases[] = {
        {statLine("first", 1, 1, 99999), "/opt/reused"}, // a later process under the same id
        {statLine("exec", 1, 1, 99999), "/opt/exec"},    // the same process after an exec
    };
    for (const Case &c : cases) {
        relink(c.exe);
        ASSERT_TRUE(TestFiles::writeFile(proc + "/20/stat", c.stat));
        now = reader.read();
        ASSERT_TRUE(now.contains(20)) << c.exe;
        EXPECT_EQ(now[20].path, QString::fromUtf8(c.exe));
    }
}

// A kept reader reads status again only when the memory may have moved: a fault, another virtual
// size or rss, other swap in use, or the footprint's turn every few passes; otherwise the
// footprint it read stands, while the processor time is fresh each pass.
TEST(KernelStatistics, ReaderReadsStatusWhenTheMemoryMoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString proc = dir.path();
    const quint64 tick = 1000000000ULL / quint64(::sysconf(_SC_CLK_TCK));
    // Swap in use is the total less the free part: 1000 means none is used, 900 means 100 kB.
    const auto meminfo = [&](const char *swapFree) {
        return TestFiles::writeFile(proc + "/meminfo",
                                    QByteArray("MemTotal: 1 kB\nSwapTotal: 1000 kB\nSwapFree: ") + swapFree + " kB\n");
    };
    ASSERT_TRUE(meminfo("1000"));
    // Its turn comes at passes that are multiples of statusAtLeastEvery: none before all the
    // cases below have run.
    constexpr quint64 every = KernelStatistics::ProcessReader::statusAtLeastEvery;
    // The cases take 11 passes, one to begin with and two for each of the five. With a smaller
    // value the regular turn could fall among them and read status where the test expects it to be
    // left alone.
    static_assert(every >= 12);
    const int pid = int(every);
    addProcess(proc, pid, "/opt/p", statLine("p", 1, 1), status("1", "0", "0"));
    KernelStatistics::ProcessReader reader(QFile::encodeName(proc));
    ASSERT_EQ(reader.read().value(pid).footprintBytes, 1024u);

    // The defaults repeat those of statLine and the first meminfo, so a fresh Case describes the
    // process as it was added.
    struct Case {
        const char *what;
        QByteArray faults = "100 0 0 0";
        QByteArray sizes = "1000 10";
        const char *swapFree = "1000";
    };
    // Each row repeats the values of the row above and changes one thing, so a new reading has a
    // single cause. The third, for example, keeps the faults and moves only vsize from 1000 to
    // 2000.
    const Case cases[] = {
        {"a minor fault", "101 0 0 0"},
        {"a major fault", "101 0 1 0"},
        {"another virtual size", "101 0 1 0", "2000 10"},
        {"another rss", "101 0 1 0", "2000 9"},
        {"other swap in use", "101 0 1 0", "2000 9", "900"},
    };
    // The footprint the reader should hold at this point, in kB.
    quint64 kB = 1;
    // Starts at the 1 + 1 ticks of the first stat line; below, the whole sum goes into utime.
    quint64 ticks = 2;
    Case last;
    for (const Case &c : cases) {
        // status changed alone: not read.
        ASSERT_TRUE(TestFiles::writeFile(proc + "/" + QString::number(pid) + "/status", status("99", "0", "0")));
        // Faults and sizes are those of the pass before, so at most the processor time has moved.
        // A footprint of 99 kB would show that status was read anyway.
        ASSERT_TRUE(TestFiles::writeFile(proc + "/" + QString::number(pid) + "/stat",
                                         statLine("p", ticks, 0, 12345, last.faults, last.sizes)));
        auto now = reader.read();
        EXPECT_EQ(now.value(pid).footprintBytes, kB * 1024) << c.what;
        EXPECT_EQ(now.value(pid).cpuTimeNs, ticks * tick) << c.what;

        // A new figure for each case tells a fresh reading from a kept one: 2 kB in the first
        // case, 6 kB in the last.
        kB += 1;
        ASSERT_TRUE(TestFiles::writeFile(proc + "/" + QString::number(pid) + "/status",
                                         status(QByteArray::number(kB), "0", "0")));
        ASSERT_TRUE(TestFiles::writeFile(proc + "/" + QString::number(pid) + "/stat",
                                         statLine("p", ticks, 0, 12345, c.faults, c.sizes)));
        ASSERT_TRUE(meminfo(c.swapFree));
        now = reader.read();
        EXPECT_EQ(now.value(pid).footprintBytes, kB * 1024) << c.what;
        // The next case starts from these values; without this its first pass would already look
        // like a change.
        last = c;
        ticks += 1;
    }

    // Nothing moved: read again within `every` passes all the same.
    ASSERT_TRUE(TestFiles::writeFile(proc + "/" + QString::number(pid) + "/status", status("77", "0", "0")));
    bool read = false;
    // Whatever pass the reader has reached, a run of `every` passes in a row holds one multiple of
    // it. The loop ends at the first pass that gives 77 kB.
    for (quint64 pass = 0; pass < every && !read; ++pass)
        read = reader.read().value(pid).footprintBytes == 77u * 1024;
    EXPECT_TRUE(read);
}

TEST(KernelStatistics, MemoryFromProc)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString proc = dir.path();
    // Sizes in meminfo are written as multiples of the page size, so the expected page counts hold
    // on any machine. With 4096-byte pages pageKB is 4, and AnonPages reads 40 kB for 10 pages.
    const quint64 pageKB = quint64(::sysconf(_SC_PAGESIZE)) / 1024;
    ASSERT_TRUE(TestFiles::writeFile(
        proc + "/meminfo",
        "MemTotal:       16000000 kB\nMemFree:  1 kB\nShmem:  " + QByteArray::number(pageKB * 2)
            + " kB\nAnonPages:   " + QByteArray::number(pageKB * 10) + " kB\nSUnreclaim: " + QByteArray::number(pageKB)
            + " kB\nKernelStack: " + QByteArray::number(pageKB) + " kB\nPageTables: " + QByteArray::number(pageKB)
            + " kB\nMlocked: " + QByteArray::number(pageKB) + " kB\nSwapTotal: 3000 kB\nSwapFree: 1000 kB\n"
            + "Zswap: " + QByteArray::number(pageKB * 3) + " kB\nZswapped: 99999 kB\n"));
    ASSERT_TRUE(TestFiles::writeFile(proc + "/stat", "cpu  1 2 3\nbtime 1714557600\nprocesses 9\n"));
    ASSERT_TRUE(TestFiles::writeFile(proc + "/loadavg", "1.50 0.80 0.20 2/300 4242\n"));

    struct Case {
        const char *pressure;
        std::optional<int> level;
    };
    // No pressure file gives no level, which is not the same as level 1 for an idle system. A
    // "some" of 10.00 with "full" at 9.99 still gives 2; "some" at 50.00 with "full" at 10.00
    // gives 4.
    const Case cases[] = {
        {nullptr, std::nullopt},
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 1},
        {"some avg10=10.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=9.99 avg60=0.00 avg300=0.00 total=0\n", 2},
        {"some avg10=50.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=0\n", 4},
    };
    for (const Case &c : cases) {
        // Each case starts without the file. The result is ignored because the first case finds
        // nothing to remove.
        QFile::remove(proc + "/pressure/memory");
        if (c.pressure) {
            ASSERT_TRUE(TestFiles::writeFile(proc + "/pressure/memory", c.pressure));
        }
        const auto memory = KernelStatistics::memoryAt(QFile::encodeName(proc));
        EXPECT_EQ(memory.pressureLevel, c.level) << (c.pressure ? c.pressure : "none");
        EXPECT_EQ(memory.physicalBytes, 16000000ULL * 1024);
        // pages is empty when the figures can't be read, so this must hold before it is
        // dereferenced.
        ASSERT_TRUE(memory.pages);
        // AnonPages 10 and Shmem 2.
        EXPECT_EQ(memory.pages->internal, 12u);
        EXPECT_EQ(memory.pages->purgeable, 0u);
        // One page each from SUnreclaim, KernelStack, PageTables and Mlocked.
        EXPECT_EQ(memory.pages->wired, 4u);
        // Taken from Zswap, the size after compression, and not from Zswapped.
        EXPECT_EQ(memory.pages->compressor, 3u);
        EXPECT_EQ(memory.swapUsedBytes, 2000u * 1024);
        EXPECT_EQ(memory.bootTime, 1714557600);
        // The first of the three averages; 1.5 has an exact binary form, so comparing for equality
        // is sound.
        EXPECT_EQ(memory.loadAverage, 1.5);
        // The folder holds no processor count to compare with, so only a lower bound is asked.
        EXPECT_GE(memory.activeProcessorCount, 1);
    }
}

TEST(KernelStatistics, NothingReadable)
{
    // A missing folder gives zeros, empty optionals and no processes, with no separate error to
    // test for.
    const auto memory = KernelStatistics::memoryAt("/nonexistent-proc");
    EXPECT_EQ(memory.physicalBytes, 0u);
    EXPECT_FALSE(memory.pages);
    EXPECT_FALSE(memory.bootTime);
    EXPECT_TRUE(KernelStatistics::processesAt("/nonexistent-proc").isEmpty());
}

// The real /proc: this process is found with its own executable.
TEST(KernelStatistics, ThisProcess)
{
    const auto processes = KernelStatistics::processes();
    ASSERT_TRUE(processes.contains(qint32(::getpid())));
    EXPECT_EQ(processes[qint32(::getpid())].path, QFile::decodeName(QFile::symLinkTarget("/proc/self/exe").toUtf8()));
    // The real figures differ from run to run, so they are only required to be above zero.
    EXPECT_GT(processes[qint32(::getpid())].footprintBytes, 0u);
    EXPECT_GT(KernelStatistics::memory().physicalBytes, 0u);
}
