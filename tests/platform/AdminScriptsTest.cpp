#include "AdminScripts.h"
#include "Shell.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <unistd.h>

namespace {

const QString home = QStringLiteral("/Users/anna");

struct PathCase {
    const char *path;
    bool safe;
};

// Text rules alone: judged against an empty folder, so no component exists and none is a link.
const PathCase textCases[] = {
    // Every allowed folder admits what lies strictly inside it, never the folder itself.
    {"/Library/Application Support/Vendor", true},
    {"/Library/Application Support", false},
    {"/Library/Application Support/", false},
    {"/Library/Caches/x", true},
    {"/Library/Caches", false},
    {"/Library/Caches/", false},
    {"/Library/Preferences/com.vendor.plist", true},
    {"/Library/Preferences", false},
    {"/Library/Logs/Vendor", true},
    {"/Library/Logs/", false},
    {"/Library/LaunchAgents/com.vendor.agent.plist", true},
    {"/Library/LaunchAgents", false},
    {"/Library/LaunchDaemons/com.vendor.daemon.plist", true},
    {"/Library/LaunchDaemons//", false},
    {"/Library/PrivilegedHelperTools/com.vendor.helper", true},
    {"/Library/PrivilegedHelperTools", false},
    {"/Applications/Tool.app", true},
    {"/Applications", false},
    {"/Applications/", false},
    {"/Users/anna/Applications/Tool.app", true},
    {"/Users/anna/Applications", false},
    {"/Users/anna/Applications/", false},
    {"/Users/bob/Applications/Tool.app", false},
    {"/Users/anna/Library/Caches/x", false},
    {"/Users/anna", false},
    // Judged by the standardized form: dots, repeated and trailing slashes.
    {"/Library/Caches/x/../../../etc/hosts", false},
    {"/Library/Caches/x/..", false},
    {"/Library/Caches/./x", true},
    {"/Library/Caches/.", false},
    {"/Library/Caches/x/", true},
    {"/Library/Caches/x///", true},
    {"//Library//Caches//x", true},
    {"/Library/Caches/x/../y", true},
    {"/Library/Caches/../Logs/x", true},
    {"/Library/Caches/../../Applications", false},
    {"/Applications/../System/Library/x", false},
    {"/Applications/Tool.app/../../usr/bin/x", false},
    {"/Users/anna/Applications/../../bob/Applications/x", false},
    {"/../Library/Caches/x", false},
    {"/..", false},
    {"/Library/Caches/...", true},
    {"/Library/Caches/..x", true},
    // The protected areas are plain text tests.
    {"/System/Library/Caches/x", false},
    {"/Library/Apple/System/x", false},
    {"/Library/AppleStuff/x", false},
    {"/usr/local/bin/x", false},
    {"/usrlocal/x", false},
    {"/bin/rm", false},
    {"/sbin/launchd", false},
    {"/etc/hosts", false},
    {"/private/var/folders/x", false},
    {"/", false},
    {"", false},
    // Case counts; relative paths would be read against another working folder.
    {"/library/caches/x", false},
    {"/LIBRARY/Caches/x", false},
    {"Library/Caches/x", false},
    {"./Library/Caches/x", false},
    {"~/Applications/x", false},
    {"Applications/x", false},
    // Quotes and control characters are only text: allowed where the folder allows.
    {"/Library/Caches/it's", true},
    {"/Library/Caches/\"x\"", true},
    {"/Library/Caches/a\nb", true},
    {"/Library/Caches/\n/../../../etc", false},
    {"/Library/Caches/\t\r\x1b\x7f", true},
    {"/Library/Caches/$(rm -rf /)", true},
    {"/Library/Caches/x'; rm -rf /Library'", true},
    {"/Applications\n/x", false},
    {"\n/Library/Caches/x", false},
    {"/Library/Caches/ä", true},
};

TEST(AdminScriptsTest, PathTextRules)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    for (const auto &c : textCases) {
        const QString path = QString::fromUtf8(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AdminScripts::isSafeAdminPathAt(path, home, empty.path()), c.safe);
    }
}

TEST(AdminScriptsTest, PathWithNulIsRefused)
{
    // A C path ends at the NUL, so the script would get another path than the one tested.
    QString path = QStringLiteral("/Library/Caches/x");
    path.append(QChar(0));
    path.append(QStringLiteral("/../../../etc"));
    EXPECT_FALSE(AdminScripts::isSafeAdminPathAt(path, home, QString()));
    EXPECT_FALSE(AdminScripts::isSafeAdminPathAt(QStringLiteral("/Library/Caches/") + QChar(0), home, QString()));
}

TEST(AdminScriptsTest, HomeFolderIsTakenAsWritten)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QString tool = QStringLiteral("/Users/anna/Applications/Tool.app");
    for (const char *h : {"/Users/anna/", "/Users//anna", "/Users/anna/."}) {
        SCOPED_TRACE(h);
        EXPECT_TRUE(AdminScripts::isSafeAdminPathAt(tool, QString::fromUtf8(h), empty.path()));
    }
    // A missing or relative home adds no folder; "/" adds only /Applications again.
    for (const char *h : {"", "Users/anna", "/"}) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(AdminScripts::isSafeAdminPathAt(tool, QString::fromUtf8(h), empty.path()));
        EXPECT_TRUE(AdminScripts::isSafeAdminPathAt(QStringLiteral("/Applications/Tool.app"), QString::fromUtf8(h),
                                                    empty.path()));
    }
}

// A small Mac-shaped tree with links in the places a user's program could plant them.
class AdminPathLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QString r = root.path();
        for (const char *dir : {"/Library/Caches/real/inner", "/Library/Logs", "/private/etc",
                                "/Users/anna/Applications/Real.app/Contents", "/Applications/Tool.app",
                                "/elsewhere/Library/LaunchAgents"})
            ASSERT_TRUE(QDir().mkpath(r + QString::fromUtf8(dir)));
        QFile file(r + QStringLiteral("/Library/Caches/file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const auto link = [&](const char *target, const char *at) {
            ASSERT_EQ(::symlink(target, QFile::encodeName(r + QString::fromUtf8(at)).constData()), 0) << at;
        };
        // Absolute targets point out of the tree on purpose: only the link itself is examined.
        link("/private/etc", "/Library/Caches/abs");
        link("real", "/Library/Caches/rel");
        link("real/inner", "/Library/Caches/real/loop");
        link("../../../Library/Caches/real", "/Users/anna/Applications/Link.app");
        link("../Real.app/Contents", "/Users/anna/Applications/Real.app/Alias");
        link("missing", "/Library/Caches/dangling");
        link("file", "/Library/Caches/filelink");
        link("/elsewhere/Library/LaunchAgents", "/Library/LaunchAgents");
    }

    bool safe(const char *path) const
    {
        return AdminScripts::isSafeAdminPathAt(QString::fromUtf8(path), home, root.path());
    }

    QTemporaryDir root;
};

TEST_F(AdminPathLinks, NoLinkAnywhereOnTheWay)
{
    const PathCase cases[] = {
        {"/Library/Caches/real", true},
        {"/Library/Caches/real/inner", true},
        {"/Library/Caches/real/not-yet/deeper", true},
        {"/Library/Caches/file", true},
        {"/Library/Caches/file/beyond", true},
        {"/Applications/Tool.app", true},
        {"/Users/anna/Applications/Real.app", true},
        {"/Users/anna/Applications/Real.app/Contents/", true},
        {"/Users/anna/Applications/New.app", true},
        // A link as the path itself, with or without a trailing slash, or as a folder on the way.
        {"/Library/Caches/abs", false},
        {"/Library/Caches/abs/", false},
        {"/Library/Caches/abs/hosts", false},
        {"/Library/Caches/rel", false},
        {"/Library/Caches/rel/inner", false},
        {"/Library/Caches/real/loop", false},
        {"/Library/Caches/dangling", false},
        {"/Library/Caches/filelink", false},
        {"/Users/anna/Applications/Link.app", false},
        {"/Users/anna/Applications/Link.app/Contents", false},
        {"/Users/anna/Applications/Real.app/Alias", false},
        {"/Users/anna/Applications/Real.app/Alias/MacOS", false},
        // ".." after a link climbs from the link's target, not from the written folder.
        {"/Library/Caches/abs/../Caches/x", false},
        {"/Users/anna/Applications/Link.app/../Real.app", false},
        {"/Library/Caches/real/./../real/inner", true},
        // The allowed folder itself resolved elsewhere.
        {"/Library/LaunchAgents/com.vendor.agent.plist", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(safe(c.path), c.safe);
    }
}

struct QuoteCase {
    const char *text;
    const char *quoted;
};

const QuoteCase quoteCases[] = {
    {"", "''"},
    {"it's", "'it'\\''s'"},
    {"plain", "'plain'"},
    {"'", "''\\'''"},
    {"''", "''\\'''\\'''"},
    {"\\'", "'\\'\\'''"},
    {"a b\tc", "'a b\tc'"},
    {"line\nbreak\n", "'line\nbreak\n'"},
    {"$HOME `id` $(id) ${x}", "'$HOME `id` $(id) ${x}'"},
    {"* ? [a] ~ # ! & ; | < > ( )", "'* ? [a] ~ # ! & ; | < > ( )'"},
    {"\"double\"", "'\"double\"'"},
    {"-rf", "'-rf'"},
    {"äöü ß € 日本 🍏 \u202eevil", "'äöü ß € 日本 🍏 \u202eevil'"},
    {"\x01\x1b[31m\x7f\r", "'\x01\x1b[31m\x7f\r'"},
    {"x'; rm -rf /Library'", "'x'\\''; rm -rf /Library'\\'''"},
};

TEST(AdminScriptsTest, QuoteGivesTheExpectedText)
{
    for (const auto &c : quoteCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AdminScripts::quote(QString::fromUtf8(c.text)).toUtf8(), QByteArray(c.quoted));
    }
}

TEST(AdminScriptsTest, ShReadsTheQuotedTextBackAsOneWord)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString canary = scratch.filePath(QStringLiteral("canary"));
    QStringList texts;
    for (const auto &c : quoteCases)
        texts.append(QString::fromUtf8(c.text));
    texts.append(QStringLiteral("$(touch %1)`touch %1`").arg(canary));
    texts.append(QStringLiteral("'; touch %1; '").arg(canary));
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The count of words, then the first one, byte for byte.
        const QString script = QStringLiteral("set -- %1; printf '%s:%s' \"$#\" \"$1\"").arg(AdminScripts::quote(text));
        const Shell::Result result = Shell::runBlocking(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, 30);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(result.out.toUtf8(), ("1:" + text).toUtf8());
    }
    EXPECT_FALSE(QFile::exists(canary));
}

TEST(AdminScriptsTest, OutcomeOfOsascriptsResult)
{
    struct Case {
        int status;
        const char *err;
        AdminOutcome outcome;
        const char *message;
    };
    const Case cases[] = {
        {0, "", AdminOutcome::Done, ""},
        {-1, "/usr/bin/osascript: No such file or directory", AdminOutcome::NotStarted,
         "/usr/bin/osascript: No such file or directory"},
        {15, "", AdminOutcome::TimedOut, ""},
        // Killed by another program: cut short all the same.
        {9, "", AdminOutcome::TimedOut, ""},
        {1, "0:98: execution error: User canceled. (-128)\n", AdminOutcome::Cancelled,
         "0:98: execution error: User canceled. (-128)\n"},
        // The script's standard error comes back with its lines joined by carriage returns.
        {1, "0:98: execution error: skipped: /a\rfailed: /b (1)\n", AdminOutcome::Failed, "skipped: /a\nfailed: /b\n"},
        {1, "0:98: execution error: The command exited with a non-zero status. (3)\n", AdminOutcome::Failed,
         "The command exited with a non-zero status.\n"},
        {1, "something else", AdminOutcome::Failed, "something else"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        const AdminRun run = AdminScripts::outcomeOf({c.status, QString(), QString::fromUtf8(c.err)});
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.message.toStdString(), c.message);
    }
}

// A guarded line acts only on an item the scan kept enough of to tell it from another: the lines
// for any other, and for paths that name no item, only name it as skipped. (What the lines do to
// items is shown inside a simulated Mac, whose stat and root they need.)
TEST(GuardedLines, WhatCannotBeCheckedIsSkipped)
{
    using Kind = FileManager::Identity::Kind;
    const FileManager::Identity folder{Kind::Folder, 7, 42};
    const QList<std::pair<QString, FileManager::Identity>> skipped = {
        {QStringLiteral("relative/x"), folder},
        {QStringLiteral("/"), folder},
        {QStringLiteral("/Library/Caches/none"), {}},
        {QStringLiteral("/Library/Caches/no-inode"), {Kind::Folder, 7, 0}},
        {QStringLiteral("/Library/Caches/fifo"), {Kind::Other, 7, 43}},
        {QStringLiteral("/Library/Caches/unknown"), {Kind::Unknown, 7, 44}},
        {QStringLiteral("/Library/Caches/no-change-time"), {Kind::File, 7, 45, 10, -1}},
    };
    QStringList lines;
    QString expected;
    for (const auto &[path, seen] : skipped) {
        lines << AdminScripts::guardedRemove(path, seen)
              << AdminScripts::guardedMove(path, QStringLiteral("/Users/x/.Trash"), seen);
        expected += QStringLiteral("skipped: %1\nskipped: %1\n").arg(path);
    }
    const Shell::Result result =
        Shell::runBlocking(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), AdminScripts::guardedScript(lines)}, 30);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.toStdString(), expected.toStdString());
}

// The identity a line checks, in the forms of macOS's stat: the whole of it before the item is
// moved aside, all but the change time (which the move sets) after.
TEST(GuardedLines, CheckTheIdentityTheScanKept)
{
    using Kind = FileManager::Identity::Kind;
    const QString file =
        AdminScripts::guardedRemove(QStringLiteral("/Library/Caches/a"), {Kind::File, 7, 42, 5, 1714560000'000000012});
    EXPECT_TRUE(file.contains(QStringLiteral("aside 'a' '7 42 10 5 1714560000.000000012' '%d %i %Hp %z %.9Fc' "
                                             "'7 42 10 5' '%d %i %Hp %z' 'rm -rf -- ./item'")))
        << file.toStdString();
    const QString folder = AdminScripts::guardedRemove(QStringLiteral("/Library/Caches/b"), {Kind::Folder, 7, 43});
    EXPECT_TRUE(
        folder.contains(QStringLiteral("aside 'b' '7 43 4' '%d %i %Hp' '7 43 4' '%d %i %Hp' 'rm -rf -- ./item'")))
        << folder.toStdString();
    const QString link = AdminScripts::guardedRemove(QStringLiteral("/Library/Caches/c"), {Kind::Link, 7, 44});
    EXPECT_TRUE(link.contains(QStringLiteral("aside 'c' '7 44 12' '%d %i %Hp'"))) << link.toStdString();
}

// An item counts as done only where its own line said so, in whole lines: a path is never taken
// for another that begins like it, and a run cut short, cancelled or not started confirms nothing.
TEST(GuardedLines, OnlyWhatALineConfirmedIsDone)
{
    // osascript hands a successful script's lines on joined by carriage returns.
    const AdminRun done{AdminOutcome::Done, {}, QStringLiteral("removed: /a b\rmoved: /c\n")};
    EXPECT_TRUE(AdminScripts::confirms(done, QStringLiteral("/a b")));
    EXPECT_TRUE(AdminScripts::confirms(done, QStringLiteral("/c")));
    EXPECT_FALSE(AdminScripts::confirms(done, QStringLiteral("/a")));
    const AdminRun failed{AdminOutcome::Failed, QStringLiteral("changed: /x\nfailed: /z\nremoved: /y\n"), {}};
    EXPECT_TRUE(AdminScripts::confirms(failed, QStringLiteral("/y")));
    EXPECT_FALSE(AdminScripts::confirms(failed, QStringLiteral("/x")));
    EXPECT_FALSE(AdminScripts::confirms(failed, QStringLiteral("/z")));
    for (const AdminOutcome cut : {AdminOutcome::TimedOut, AdminOutcome::Cancelled, AdminOutcome::NotStarted})
        EXPECT_FALSE(AdminScripts::confirms({cut, QStringLiteral("removed: /y\n"), QStringLiteral("removed: /y\n")},
                                            QStringLiteral("/y")));
    // A line break in a name is written out, so that no name reads as another line's report.
    const AdminRun forged{AdminOutcome::Failed, QStringLiteral("changed: /a\\nremoved: /b\nremoved: /c\\\\n\n"), {}};
    EXPECT_FALSE(AdminScripts::confirms(forged, QStringLiteral("/b")));
    EXPECT_FALSE(AdminScripts::confirms(forged, QStringLiteral("/c\n")));
    EXPECT_TRUE(AdminScripts::confirms(forged, QStringLiteral("/c\\n")));
    const QString line = AdminScripts::guardedRemove(QStringLiteral("/Library/Caches/a\nremoved: /b"),
                                                     {FileManager::Identity::Kind::Folder, 7, 43});
    EXPECT_TRUE(line.contains(QStringLiteral("'removed: /Library/Caches/a\\nremoved: /b'"))) << line.toStdString();
}

// A refused item not back under its name is found where its line says it put it: beside it under
// the first free name (before ".app" for a bundle), inside a folder of its name made in the instant
// of the move, or still aside; only its own line counts, and only a failed run has any.
TEST(GuardedLines, ARefusedItemIsFoundWhereItsLinePutIt)
{
    EXPECT_EQ(AdminScripts::besideName(QStringLiteral("com.example.cache"), 0), QStringLiteral("com.example.cache"));
    EXPECT_EQ(AdminScripts::besideName(QStringLiteral("com.example.cache"), 1),
              QStringLiteral("com.example.cache (nicht entfernt)"));
    EXPECT_EQ(AdminScripts::besideName(QStringLiteral("Editor.app"), 2),
              QStringLiteral("Editor (nicht entfernt 2).app"));
    EXPECT_EQ(AdminScripts::besideName(QStringLiteral(".app"), 1), QStringLiteral(".app (nicht entfernt)"));

    const AdminRun failed{AdminOutcome::Failed,
                          QStringLiteral("changed: /Library/Caches/a\rbeside 2: /Library/Caches/a\nchanged: "
                                         "/Applications/E.app\nbeside 1: /Applications/E.app\nchanged: /Library/Caches/"
                                         "b\nwithin 0: /Library/Caches/b\nfailed: /Library/Caches/c\naside: "
                                         "/Library/Caches/c\nchanged: /Library/Caches/d\n"),
                          {}};
    EXPECT_EQ(AdminScripts::keptAt(failed, QStringLiteral("/Library/Caches/a")),
              QStringLiteral("/Library/Caches/a (nicht entfernt 2)"));
    EXPECT_EQ(AdminScripts::keptAt(failed, QStringLiteral("/Applications/E.app")),
              QStringLiteral("/Applications/E (nicht entfernt).app"));
    EXPECT_EQ(AdminScripts::keptAt(failed, QStringLiteral("/Library/Caches/b")),
              QStringLiteral("/Library/Caches/b/item"));
    EXPECT_EQ(AdminScripts::keptAt(failed, QStringLiteral("/Library/Caches/c")), QString());
    EXPECT_EQ(AdminScripts::keptAt(failed, QStringLiteral("/Library/Caches/d")), std::nullopt);
    // A name that holds a line break cannot pass for another item's line.
    const AdminRun forged{AdminOutcome::Failed, QStringLiteral("beside 1: /x\\nbeside 1: /y\n"), {}};
    EXPECT_EQ(AdminScripts::keptAt(forged, QStringLiteral("/y")), std::nullopt);
    EXPECT_EQ(
        AdminScripts::keptAt({AdminOutcome::TimedOut, QStringLiteral("beside 1: /x\n"), {}}, QStringLiteral("/x")),
        std::nullopt);
    // Already gone counts as removed, where the caller lets it.
    const AdminRun gone{AdminOutcome::Done, {}, QStringLiteral("gone: /z\n")};
    EXPECT_TRUE(AdminScripts::confirms(gone, QStringLiteral("/z")));
    EXPECT_FALSE(AdminScripts::confirms(gone, QStringLiteral("/z"), false));
}

// A folder with what the scan saw of its contents is checked for them after it is set aside: its
// scan's time in seconds and nanoseconds, and the bytes measured.
TEST(GuardedLines, AFolderCarriesWhatItHeld)
{
    FileManager::Identity seen{FileManager::Identity::Kind::Folder, 7, 43};
    seen.scanned = 1714560000'000000012;
    seen.held = 20480;
    const QString line = AdminScripts::guardedRemove(QStringLiteral("/Library/Caches/b"), seen);
    EXPECT_TRUE(line.contains(QStringLiteral("'rm -rf -- ./item' '1714560000 12 20480'"))) << line.toStdString();
    seen.scanned = -1;
    const QString measuredOnly = AdminScripts::guardedRemove(QStringLiteral("/Library/Caches/b"), seen);
    EXPECT_TRUE(measuredOnly.contains(QStringLiteral("'rm -rf -- ./item' '-1 0 20480'"))) << measuredOnly.toStdString();
}

TEST(IdentityFromStat, ReadsWhatTheFormatWrites)
{
    using Kind = FileManager::Identity::Kind;
    EXPECT_EQ(AdminScripts::identityFormat(), QStringLiteral("%d %i %Hp %z %.9Fc"));
    const std::vector<std::pair<const char *, std::optional<FileManager::Identity>>> cases = {
        {"16777231 4242 10 1048576 1714560000.123456789",
         FileManager::Identity{Kind::File, 16777231, 4242, 1048576, 1714560000'123456789}},
        // Size and change time are a file's only.
        {"2049 77 4 96 1714560000.000000000", FileManager::Identity{Kind::Folder, 2049, 77, -1, -1}},
        {"2049 78 12 9 1714560000.000000000", FileManager::Identity{Kind::Link, 2049, 78, -1, -1}},
        {"2049 79 1 0 1714560000.000000000", FileManager::Identity{Kind::Other, 2049, 79, -1, -1}},
        {"2049 0 4 96 1714560000.000000000", std::nullopt},
        {"2049 80 10 96 1714560000", std::nullopt},
        {"2049 80 10 96 1714560000.12345", std::nullopt},
        {"-1 80 10 96 1714560000.000000000", std::nullopt},
        {"2049 80 10 96 1714560000.000000000 ", std::nullopt},
        {"2049 80 10 96 99999999999999999999.000000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, identity] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AdminScripts::identityFromStat(QString::fromLatin1(text)), identity);
    }
}

TEST(AdminScriptsTest, AppleScriptIsTheFixedText)
{
    // Three lines, 177 bytes in UTF-8: the umlauts must arrive as UTF-8.
    const QByteArray script = AdminScripts::appleScript().toUtf8();
    EXPECT_EQ(script.size(), 177);
    EXPECT_TRUE(script.contains("\"Clearnook m\xc3\xb6"
                                "chte Programmreste au\xc3\x9f"
                                "erhalb deines Benutzerordners entfernen.\""));
    EXPECT_EQ(script.count('\n'), 2);
}

} // namespace
