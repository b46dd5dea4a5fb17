#include "StorageInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <limits>

#include <sys/statvfs.h>

namespace {

constexpr qint64 big = std::numeric_limits<qint64>::max();

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name(name),
          had(qEnvironmentVariableIsSet(name)),
          before(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
    }

private:
    const char *name;
    bool had;
    QByteArray before;
};

} // namespace

TEST(StorageInfo, Arithmetic)
{
    struct Case {
        qint64 total, available, used;
        double fraction;
    };
    const Case cases[] = {
        {1000, 250, 750, 0.75}, {1000, 1000, 0, 0.0}, {1000, 1500, 0, 0.0}, // more available than total
        {0, 0, 0, 0.0},         {0, 500, 0, 0.0},     {-10, 0, 0, 0.0},
        {big, 0, big, 1.0},     {big, -1, big, 1.0}, // saturates instead of overflowing
    };
    for (const Case &c : cases) {
        const StorageInfo info{c.total, c.available};
        EXPECT_EQ(info.used(), c.used) << c.total << " " << c.available;
        EXPECT_DOUBLE_EQ(info.usedFraction(), c.fraction) << c.total << " " << c.available;
    }
    EXPECT_EQ(StorageInfo{}, (StorageInfo{0, 0}));
    EXPECT_NE((StorageInfo{1, 2}), (StorageInfo{1, 3}));
}

TEST(StorageInfo, ImportantUsageRule)
{
    struct Case {
        std::optional<qint64> total, important, available;
        StorageInfo expected;
    };
    const std::optional<qint64> none;
    const Case cases[] = {
        {500, 300, 200, {500, 300}}, {500, 900, 200, {500, 900}}, // the important figure wins even above the plain one
        {500, 0, 200, {500, 200}},   {500, -4, 200, {500, 200}},  {500, none, 200, {500, 200}},
        {500, none, none, {500, 0}}, {500, 0, none, {500, 0}},    {none, 300, 200, {0, 300}},
        {none, none, none, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StorageInfo::fromVolume(c.total, c.important, c.available), c.expected)
            << c.total.value_or(-1) << " " << c.important.value_or(-1) << " " << c.available.value_or(-1);
}

// The home folder's volume, with the simulated Mac's state file for the important figure.
TEST(StorageInfo, CurrentReadsTheHomeVolume)
{
    QTemporaryDir simulated;
    ASSERT_TRUE(simulated.isValid());
    ScopedEnv root("MACSIM_ROOT", QFile::encodeName(simulated.path()));
    const QString stateFolder = simulated.filePath(QStringLiteral("private/var/macsim/state/volume"));
    ASSERT_TRUE(QDir().mkpath(stateFolder));
    const auto setImportant = [&](const QByteArray &text) {
        QFile file(stateFolder + QStringLiteral("/important-available"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };

    struct statvfs volume {};
    ASSERT_EQ(::statvfs(QFile::encodeName(QDir::homePath()).constData(), &volume), 0);
    const qint64 total = qint64(volume.f_blocks) * qint64(volume.f_frsize);
    ASSERT_GT(total, 0);

    setImportant("123456789\n");
    EXPECT_EQ(StorageInfo::current(), (StorageInfo{total, 123456789}));

    // No usable important figure: the plain one, which other processes' writes and deletions
    // move by any amount between two readings: it lies within the volume, and is not the text's.
    for (const QByteArray &text : {QByteArray("0"), QByteArray("-5"), QByteArray("viel")}) {
        setImportant(text);
        const StorageInfo info = StorageInfo::current();
        EXPECT_EQ(info.total, total) << text.constData();
        EXPECT_GT(info.available, 0) << text.constData();
        EXPECT_LE(info.available, total) << text.constData();
    }

    // A volume the simulated Mac calls unreadable gives zeros, whatever its content says.
    setImportant("123456789");
    {
        QFile unreadable(stateFolder + QStringLiteral("/unreadable"));
        ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
        EXPECT_EQ(StorageInfo::current(), StorageInfo{});
        ASSERT_TRUE(unreadable.remove());
        EXPECT_EQ(StorageInfo::current(), (StorageInfo{total, 123456789}));
    }

    // An unreadable volume gives zeros, whatever the state says.
    ScopedEnv home("HOME", QByteArray("/nonexistent/clearnook-home"));
    EXPECT_EQ(StorageInfo::current(), StorageInfo{});
}
