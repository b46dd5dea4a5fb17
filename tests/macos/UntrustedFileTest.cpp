/*
 * Checks that regular files can be read by path, or opened beneath an open folder, while folders,
 * FIFOs, sockets and devices are refused without waiting on them. Each test builds its entries in
 * its own temporary folder and compares the reported problem with the expected one. read takes a
 * size limit and a choice about links and gives bytes, a problem and an error text; openBeneath
 * gives a descriptor and a size, or a failure.
 */
#include "UntrustedFile.h"

#include "Fd.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using UntrustedFile::Links;
using UntrustedFile::Problem;

namespace {

bool makeSocket(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for a terminating zero, which the zeroed address already holds. On
    // macOS sun_path has 104 bytes, so a name of 103 is the longest that passes.
    if (size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // Closing the descriptor does not remove the entry that bind made, so the socket stays on disk
    // for the test to find.
    if (fd >= 0)
        ::close(fd);
    return bound;
}

bool makeSparse(const QString &path, qint64 size)
{
    // truncate does not create a file, so one byte is written first and then extended with zeros
    // to the wanted size.
    return TestFiles::writeFile(path, "x") && ::truncate(QFile::encodeName(path).constData(), size) == 0;
}

} // namespace

// Whatever lies at the path, the answer comes at once: only a regular file within the limit is
// read, a link only where the caller follows links.
TEST(UntrustedFile, EachKindOfEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    ASSERT_TRUE(TestFiles::writeFile(d + "/file", "<plist/>"));
    // 16 and 17 bytes lie on either side of the limit passed to read below: a file of exactly the
    // limit is still read.
    ASSERT_TRUE(TestFiles::writeFile(d + "/limit", QByteArray(16, 'x')));
    ASSERT_TRUE(TestFiles::writeFile(d + "/over", QByteArray(17, 'x')));
    ASSERT_TRUE(TestFiles::writeFile(d + "/empty", QByteArray()));
    ASSERT_TRUE(makeSparse(d + "/huge", 100 * TestFiles::MiB));
    ASSERT_TRUE(QDir().mkpath(d + "/folder"));
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/fifo").constData(), 0644), 0);
    ASSERT_TRUE(makeSocket(d + "/socket"));
    ASSERT_TRUE(QFile::link(d + "/file", d + "/link-to-file"));
    ASSERT_TRUE(QFile::link(d + "/fifo", d + "/link-to-fifo"));
    // This device yields zeros without end, so reading it to the end through the link would never
    // finish.
    ASSERT_TRUE(QFile::link("/dev/zero", d + "/link-to-zero"));
    ASSERT_TRUE(QFile::link(d + "/nowhere", d + "/dangling"));

    struct Case {
        const char *name;
        Links links;
        Problem problem;
        QByteArray bytes;
    };
    // An entry listed twice shows that the answer depends on the links choice. In the last row a
    // regular file stands where a folder is needed, which counts as missing, not as a wrong kind.
    const Case cases[] = {
        {"file", Links::Refuse, Problem::None, "<plist/>"},
        {"limit", Links::Refuse, Problem::None, QByteArray(16, 'x')},
        {"empty", Links::Refuse, Problem::None, {}},
        {"over", Links::Refuse, Problem::TooLarge, {}},
        {"huge", Links::Follow, Problem::TooLarge, {}},
        {"missing", Links::Follow, Problem::Missing, {}},
        {"folder", Links::Follow, Problem::NotRegular, {}},
        {"fifo", Links::Follow, Problem::NotRegular, {}},
        {"socket", Links::Follow, Problem::NotRegular, {}},
        {"link-to-file", Links::Follow, Problem::None, "<plist/>"},
        {"link-to-file", Links::Refuse, Problem::NotRegular, {}},
        {"link-to-fifo", Links::Follow, Problem::NotRegular, {}},
        {"link-to-fifo", Links::Refuse, Problem::NotRegular, {}},
        {"link-to-zero", Links::Follow, Problem::NotRegular, {}},
        {"link-to-zero", Links::Refuse, Problem::NotRegular, {}},
        {"dangling", Links::Follow, Problem::Missing, {}},
        {"file/below", Links::Follow, Problem::Missing, {}},
    };
    for (const Case &c : cases) {
        const auto read = UntrustedFile::read(d + '/' + c.name, 16, c.links);
        const std::string what = std::string(c.name) + (c.links == Links::Follow ? " followed" : " not followed");
        EXPECT_EQ(read.problem, c.problem) << what << ": " << read.error.toStdString();
        EXPECT_EQ(read.bytes, c.bytes) << what;
        EXPECT_EQ(read.ok(), c.problem == Problem::None) << what;
        EXPECT_EQ(read.error.isEmpty(), c.problem == Problem::None) << what;
    }
    // The devices themselves, named directly.
    EXPECT_EQ(UntrustedFile::read("/dev/zero", 16, Links::Follow).problem, Problem::NotRegular);
    // Reading this device ends at once, so without a check of its kind it would pass for an empty
    // file.
    EXPECT_EQ(UntrustedFile::read("/dev/null", 16, Links::Follow).problem, Problem::NotRegular);
}

// A file beneath a folder: only a regular file that lies in it, reached without a link.
TEST(UntrustedFile, FilesBeneathAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    // writeFile has to create the folders in and sub too, since the FIFO and links below are put
    // into them.
    ASSERT_TRUE(TestFiles::writeFile(d + "/in/sub/file", "bytes"));
    ASSERT_TRUE(TestFiles::writeFile(d + "/outside", "out"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/in/fifo").constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(d + "/in/sub/file", d + "/in/link-to-file"));
    ASSERT_TRUE(QFile::link("/dev/zero", d + "/in/link-to-zero"));
    // Here the link is a step on the way, not the last name, and is refused although its target
    // lies inside the folder.
    ASSERT_TRUE(QFile::link(d + "/in/sub", d + "/in/link-to-sub"));
    const Fd folder(::open(QFile::encodeName(d + "/in").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());

    const std::pair<const char *, Problem> cases[] = {
        {"sub/file", Problem::None},           {"sub", Problem::NotRegular},
        {"fifo", Problem::NotRegular},         {"link-to-file", Problem::NotRegular},
        {"link-to-zero", Problem::NotRegular}, {"link-to-sub/file", Problem::NotRegular},
        {"../outside", Problem::NotRegular},   {"missing", Problem::Missing},
    };
    for (const auto &[relative, problem] : cases) {
        const UntrustedFile::Opened opened = UntrustedFile::openBeneath(folder.get(), relative);
        const Fd fd(opened.fd);
        // The failure is looked at just when no descriptor came back; a valid one counts as no
        // problem.
        EXPECT_EQ(fd.valid() ? Problem::None : opened.failure.problem, problem) << relative;
        if (fd.valid()) {
            EXPECT_EQ(opened.size, 5) << relative;
        }
    }
    // An absolute path leaves the folder.
    const QByteArray absolute = QFile::encodeName(d + "/outside");
    // The file exists and is regular, so the refusal comes from the path being absolute.
    EXPECT_EQ(UntrustedFile::openBeneath(folder.get(), absolute).fd, -1);
}

// A FIFO that a writer holds open is still not waited on, nor read.
TEST(UntrustedFile, FifoWithAWriter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.path() + "/fifo");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    // The reader must come first: opening a FIFO for writing with O_NONBLOCK fails while nobody
    // has it open for reading.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "<plist/>", 8), 8);
    // The 8 bytes waiting are far below the limit of 1024, so size cannot be the reason for the
    // refusal.
    const auto read = UntrustedFile::read(QFile::decodeName(fifo), 1024, UntrustedFile::Links::Follow);
    EXPECT_EQ(read.problem, Problem::NotRegular);
    EXPECT_TRUE(read.bytes.isEmpty());
    ::close(writer);
    ::close(reader);
}
