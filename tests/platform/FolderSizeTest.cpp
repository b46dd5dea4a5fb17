#include "FolderSize.h"
#include "AsNobody.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 allocatedOf(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

QString q(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// A folder tree in a temporary folder that knows what a correct measurement of it gives.
class Tree
{
public:
    Tree()
    {
        // Without the folder every path would start at "/": stop here.
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        root = QFile::encodeName(dir.path()).toStdString();
        ::chmod(root.c_str(), 0755); // measured as another user too
    }

    std::string path(const std::string &relative) const { return root + "/" + relative; }

    void folder(const std::string &relative) { EXPECT_EQ(::mkdir(path(relative).c_str(), 0755), 0) << relative; }

    // A file with `length` bytes written; `counted`: a correct measurement of the root adds it.
    qint64 file(const std::string &relative, size_t length, bool counted = true)
    {
        const int fd = ::open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << relative;
        const std::string data(length, 'x');
        EXPECT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
        ::close(fd);
        const qint64 size = allocatedOf(path(relative));
        if (counted)
            expected += size;
        return size;
    }

    void link(const std::string &target, const std::string &relative)
    {
        EXPECT_EQ(::symlink(target.c_str(), path(relative).c_str()), 0) << relative;
    }

    QTemporaryDir dir;
    std::string root;
    qint64 expected = 0;
};

// Everything a measurement meets: what counts, and what must add nothing.
struct Fixture : Tree {
    Fixture()
    {
        if (!outside.isValid())
            throw std::runtime_error("no temporary folder");
        file("note.txt", 10000);
        file(".hidden", 5000);
        folder(".hiddenFolder");
        file(".hiddenFolder/inner.dat", 3000);
        folder("Foo.app");
        folder("Foo.app/Contents");
        folder("Foo.app/Contents/MacOS");
        folder("Foo.app/Contents/Resources");
        bundle = file("Foo.app/Contents/Info.plist", 200) + file("Foo.app/Contents/MacOS/Foo", 70000)
                 + file("Foo.app/Contents/Resources/.DS_Store", 100);
        // A hard link: the same blocks at two paths, counted at each.
        const qint64 linked = file("hard-1", 20000);
        folder("links");
        EXPECT_EQ(::link(path("hard-1").c_str(), path("links/hard-2").c_str()), 0);
        expected += linked;
        // Links add nothing, wherever they point; none is followed.
        link("loop-b", "loop-a");
        link("loop-a", "loop-b");
        link("..", "links/up");
        link(root, "links/self");
        bigOutside = QFile::encodeName(outside.path()).toStdString() + "/big.bin";
        {
            const int fd = ::open(bigOutside.c_str(), O_WRONLY | O_CREAT, 0644);
            const std::string block(1 << 20, 'b');
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(::write(fd, block.data(), block.size()), ssize_t(block.size()));
            ::close(fd);
        }
        link(bigOutside, "links/big");
        // A file without blocks, an empty folder, a fifo.
        const int fd = ::open(path("sparse.img").c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(::ftruncate(fd, 100 << 20), 0);
        ::close(fd);
        folder("empty");
        EXPECT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
        // Names a Mac cannot hold are passed over, folders of such a name are not entered.
        file("bad\xff.bin", 4096, false);
        folder("bad\xfe");
        file("bad\xfe/inside.bin", 4096, false);
        // Enough folders that the walk shares them out among threads.
        folder("many");
        for (int i = 0; i < 40; ++i) {
            const std::string group = "many/g" + std::to_string(i);
            folder(group);
            for (int j = 0; j < 6; ++j) {
                folder(group + "/d" + std::to_string(j));
                file(group + "/d" + std::to_string(j) + "/f.bin", size_t(1 + 977 * (i + j)));
            }
        }
    }

    ~Fixture()
    {
        // QTemporaryDir cannot remove what it cannot name.
        ::unlink(path("bad\xfe/inside.bin").c_str());
        ::rmdir(path("bad\xfe").c_str());
        ::unlink(path("bad\xff.bin").c_str());
    }

    QTemporaryDir outside;
    std::string bigOutside;
    qint64 bundle = 0;
};

} // namespace

TEST(FolderSize, Table)
{
    Fixture tree;
    ASSERT_GT(allocatedOf(tree.bigOutside), 4000000);     // following the link would show
    ASSERT_GT(allocatedOf(tree.path("note.txt")), 10000); // allocated, not the length

    struct Case {
        const char *what;
        std::string path;
        qint64 size;
    };
    const Case cases[] = {
        {"the whole tree", tree.root, tree.expected},
        {"a bundle", tree.path("Foo.app"), tree.bundle},
        {"one file", tree.path("note.txt"), allocatedOf(tree.path("note.txt"))},
        {"a hard link alone", tree.path("links/hard-2"), allocatedOf(tree.path("hard-1"))},
        {"a file without blocks", tree.path("sparse.img"), 0},
        {"an empty folder", tree.path("empty"), 0},
        {"a link to a big file: the link itself", tree.path("links/big"), allocatedOf(tree.path("links/big"))},
        {"a link to the tree: the link itself", tree.path("links/self"), allocatedOf(tree.path("links/self"))},
        {"a link loop", tree.path("loop-a"), allocatedOf(tree.path("loop-a"))},
        {"missing", tree.path("missing"), 0},
        {"empty path", "", 0},
        {"the kernel's pseudo file systems", "/proc", 0},
        {"below them", "/sys/kernel", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppRemoverScan::folderSize(q(c.path)), c.size) << c.what;
        EXPECT_EQ(FolderSize::allocated(q(c.path), 1), c.size) << c.what << ", one thread";
        EXPECT_EQ(FolderSize::allocated(q(c.path), 8), c.size) << c.what << ", eight threads";
    }
}

// Mode 000 stops everyone but root; as root the measurement runs in a child process that has
// dropped its privileges.
TEST(FolderSize, UnreadableFolderLeftOutRestCounted)
{
    Tree tree;
    tree.file("readable.bin", 10000);
    tree.folder("sub");
    tree.file("sub/ok.bin", 30000);
    tree.folder("locked");
    tree.file("locked/secret.bin", 50000, false);
    tree.folder("locked/deeper");
    tree.file("locked/deeper/more.bin", 50000, false);
    tree.folder("unlistable");
    tree.file("unlistable/hidden.bin", 50000, false);
    ASSERT_EQ(::chmod(tree.path("locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(tree.path("unlistable").c_str(), 0311), 0);
    const QString root = q(tree.root);

    // One thread and eight, as one text: "<size> <size>".
    const auto measure = [&] {
        return std::to_string(FolderSize::allocated(root, 1)) + " " + std::to_string(FolderSize::allocated(root, 8));
    };
    std::string sizes;
    if (::geteuid() != 0) {
        sizes = measure();
    } else {
        const auto asUser = asNobody(tree.root, measure);
        if (!asUser)
            GTEST_SKIP()
                << "cannot measure as the user nobody here (no setresuid, or the temporary folder is out of its reach)";
        sizes = *asUser;
    }
    EXPECT_EQ(sizes, std::to_string(tree.expected) + " " + std::to_string(tree.expected));
    ::chmod(tree.path("locked").c_str(), 0755);
    ::chmod(tree.path("unlistable").c_str(), 0755);
}
