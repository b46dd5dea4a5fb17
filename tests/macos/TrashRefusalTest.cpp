#include "AppleScript.h"
#include "FileManager.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <pwd.h>
#include <unistd.h>

// On the host, moving to the Trash and emptying it must refuse, also when MACSIM_ROOT points at
// something that looks like a sample Mac: that variable moves state and events, never deletions.
namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

class TrashRefusal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A look-alike tree: marker, /Users, /Applications, and the user's home with a Trash.
        const QString root = dir.filePath(QStringLiteral("tree"));
        ASSERT_TRUE(
            writeFile(root + QStringLiteral("/private/var/macsim/marker"), "clearnook-macsim-tree 1\ncomplete\n"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Applications")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Users")));
        const struct passwd *user = ::getpwuid(::getuid());
        ASSERT_NE(user, nullptr);
        lookAlikeTrash = root + QFile::decodeName(user->pw_dir) + QStringLiteral("/.Trash");
        ASSERT_TRUE(writeFile(lookAlikeTrash + QStringLiteral("/keep.txt"), "keep"));
        // Should the guard ever trust the look-alike, the Finder is refused before it deletes.
        ASSERT_TRUE(
            writeFile(root + QStringLiteral("/private/var/macsim/state/automation/com.apple.finder"), "denied\n"));
        qputenv("MACSIM_ROOT", QFile::encodeName(root));

        victim = dir.filePath(QStringLiteral("victim.txt"));
        ASSERT_TRUE(writeFile(victim, "victim"));
    }

    void TearDown() override { qunsetenv("MACSIM_ROOT"); }

    QTemporaryDir dir;
    QString lookAlikeTrash;
    QString victim;
};

TEST_F(TrashRefusal, TrashItemLeavesTheFileWhereItIs)
{
    const FileManager::Result result = FileManager::trashItem(victim);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, EPERM);
    EXPECT_EQ(readFile(victim), QByteArray("victim"));
    EXPECT_EQ(QDir(lookAlikeTrash).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("keep.txt")});
}

TEST_F(TrashRefusal, RemoveItemLeavesTheFileWhereItIs)
{
    EXPECT_EQ(FileManager::removeItem(victim).error, EPERM);
    EXPECT_EQ(FileManager::removeItem(dir.path()).error, EPERM);
    EXPECT_EQ(readFile(victim), QByteArray("victim"));
}

TEST_F(TrashRefusal, TheFinderAnswersThatItIsNotThere)
{
    const auto script = AppleScript::make(QStringLiteral("tell application \"Finder\" to empty trash"));
    ASSERT_TRUE(script);
    const auto failure = script->execute();
    ASSERT_TRUE(failure);
    const QVariant number = failure->value(QStringLiteral("NSAppleScriptErrorNumber"));
    EXPECT_EQ(number.typeId(), QMetaType::Int);
    // Not the Automation refusal: the guard answered before any state was read.
    EXPECT_EQ(number.toInt(), -600);
    EXPECT_FALSE(failure->value(QStringLiteral("NSAppleScriptErrorMessage")).toString().isEmpty());
    EXPECT_EQ(readFile(lookAlikeTrash + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(readFile(victim), QByteArray("victim"));
}

} // namespace
