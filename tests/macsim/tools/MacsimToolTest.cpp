// The stand-in tool framework, with MACSIM_ROOT pointing the state and events paths at a
// temporary folder.

#include "MacsimTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened reads as an empty string, so callers see no lines
// instead of an error.
std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of its statement, so the content is written out
// before the function returns.
void writeFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, and so does "a\nb".
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Gives each test its own data root. The state folder exists from the start but the events log
// does not, so the first appendEvent has to create it.
class TempRoot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "macsim-tool-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "private/var/macsim/state");
        ::setenv("MACSIM_ROOT", root.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("MACSIM_ROOT");
        fs::remove_all(root);
    }
    fs::path events() const { return root / "private/var/macsim/events.log"; }
    fs::path root;
};

} // namespace

TEST(EventFormat, EscapesTabNewlineAndBackslash)
{
    // The backslash is escaped along with tab and newline, which keeps a literal backslash
    // followed by t distinct from a real tab. Carriage return and UTF-8 bytes pass through
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"", ""},
        {"a\tb", "a\\tb"},
        {"line\nnext", "line\\nnext"},
        {"back\\slash", "back\\\\slash"},
        {"\\t is not a tab", "\\\\t is not a tab"},
        {"\t\n\\", "\\t\\n\\\\"},
        {"Grüße /Users/anna/Ünïcode", "Grüße /Users/anna/Ünïcode"},
        {"carriage\rreturn", "carriage\rreturn"},
    };
    for (const auto &[field, escaped] : cases)
        EXPECT_EQ(escaped, macsim::escapeField(field)) << field;
}

TEST(EventFormat, OneLineWithEscapedFields)
{
    EXPECT_EQ("1714557600\topen\turl\thttps://example.com/\n",
              macsim::formatEvent(1714557600, "open", "url", {"https://example.com/"}));
    EXPECT_EQ("7\tapp\tquit\n", macsim::formatEvent(7, "app", "quit"));
    // One empty field still adds its tab, so it can be told from the call above that passes no
    // fields.
    EXPECT_EQ("7\tapp\tstarted\t\n", macsim::formatEvent(7, "app", "started", {""}));
    // The first two names are escaped like the fields; a raw tab in either would shift the columns
    // after it.
    EXPECT_EQ("1\ts\\tx\ta\\nb\tone\\\\\ttwo\\tthree\n",
              macsim::formatEvent(1, "s\tx", "a\nb", {"one\\", "two\tthree"}));
}

TEST(DataRoot, FollowsMacsimRootWithoutTrailingSlash)
{
    // Unset, empty and "/" all give an empty root, so the paths built from it start with a single
    // slash, as in "/private/var/macsim/events.log".
    const std::vector<std::pair<const char *, std::string>> cases = {
        {nullptr, ""}, {"", ""}, {"/", ""}, {"/tmp/tree", "/tmp/tree"}, {"/tmp/tree//", "/tmp/tree"},
    };
    for (const auto &[value, expected] : cases) {
        if (value)
            ::setenv("MACSIM_ROOT", value, 1);
        else
            ::unsetenv("MACSIM_ROOT");
        EXPECT_EQ(expected, macsim::dataRoot()) << (value ? value : "(unset)");
        EXPECT_EQ(expected + "/private/var/macsim/events.log", macsim::eventsPath());
        EXPECT_EQ(expected + "/private/var/macsim/state/admin/password", macsim::statePath("admin", "password"));
    }
    ::unsetenv("MACSIM_ROOT");
}

TEST_F(TempRoot, StateIsTheTrimmedFileContent)
{
    const fs::path state = root / "private/var/macsim/state";
    writeFile(state / "admin/password", "secret\n");
    writeFile(state / "appearance/style", "  dark \t\r\n");
    // A file with nothing but whitespace yields an empty string, while a missing file yields
    // nullopt; the cases below keep the two apart.
    writeFile(state / "automation/empty", "\n");
    // Trimming touches the ends only, so the newline between the two words stays.
    writeFile(state / "multi/line", "first\nsecond\n");
    // Lies one level above the state folder, so the ".." names below would reach a real file if
    // they were followed.
    writeFile(root / "private/var/macsim/outside", "not state");

    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
        {"admin", "password", "secret"},
        {"appearance", "style", "dark"},
        {"automation", "empty", ""},
        {"multi", "line", "first\nsecond"},
        {"admin", "missing", std::nullopt},
        {"nofacility", "password", std::nullopt},
        // Names never reach outside the state folder.
        {"..", "outside", std::nullopt},
        {"admin/..", "outside", std::nullopt},
        {"admin", "../admin/password", std::nullopt},
        {".", "admin", std::nullopt},
        {"", "password", std::nullopt},
        {"admin", "", std::nullopt},
    };
    for (const auto &[facility, key, expected] : cases)
        EXPECT_EQ(expected, macsim::state(facility, key)) << facility << "/" << key;
}

TEST_F(TempRoot, AppendsOneLinePerEvent)
{
    ASSERT_TRUE(macsim::appendEvent("open", "url", {"https://a.example/"}));
    // The path holds a real tab, which must arrive in the log as a backslash and a t.
    ASSERT_TRUE(macsim::appendEvent("open", "file", {"/Users/anna/a\tb.txt"}));
    const auto got = lines(readAll(events()));
    ASSERT_EQ(2u, got.size());
    EXPECT_NE(std::string::npos, got[0].find("\topen\turl\thttps://a.example/"));
    EXPECT_NE(std::string::npos, got[1].find("\topen\tfile\t/Users/anna/a\\tb.txt"));
    // The text before the first tab is the time in seconds; stoll throws if no number is there.
    const long long seconds = std::stoll(got[0].substr(0, got[0].find('\t')));
    EXPECT_GT(seconds, 1700000000LL);
}

TEST_F(TempRoot, ReportsALogThatCannotBeWritten)
{
    // With the parent folders gone the append has to report false, and it must not create them
    // again.
    fs::remove_all(root / "private");
    EXPECT_FALSE(macsim::appendEvent("open", "url", {"https://a.example/"}));
    EXPECT_FALSE(fs::exists(root / "private"));
}

// Eight processes append 200 events each to one log. Every line is then taken apart and matched to
// its writer, so a lost, torn or mixed line shows up as a wrong count, field or payload.
TEST_F(TempRoot, ConcurrentWritersNeverInterleave)
{
    constexpr int writers = 8;
    constexpr int eventsEach = 200;
    // Long lines, so that a line split over several writes would show.
    const long long started = std::time(nullptr);
    // The children start together when the parent closes the pipe.
    int barrier[2];
    ASSERT_EQ(0, ::pipe(barrier));
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit on both paths, so it never returns into the test runner
        // or runs the fixture's TearDown, which would delete the folder the others still write to.
        if (pid == 0) {
            ::close(barrier[1]);
            char byte;
            // Blocks until every write end of the pipe is closed, then returns at end of file; no
            // byte is ever sent. Each child closes its inherited write end first, since one left
            // open would keep them all waiting.
            [[maybe_unused]] const auto ignored = ::read(barrier[0], &byte, 1);
            // Each writer repeats its own letter, "a" for writer 0 up to "h" for writer 7, so
            // foreign bytes in a payload can be recognised.
            const std::string payload(3000, static_cast<char>('a' + w));
            for (int i = 0; i < eventsEach; ++i)
                if (!macsim::appendEvent("writer" + std::to_string(w), std::to_string(i), {payload}))
                    ::_exit(1);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(barrier[0]);
    ::close(barrier[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        // A child exits with 1 as soon as one append fails, so status 0 means that all 200 of its
        // appends reported success.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto got = lines(readAll(events()));
    ASSERT_EQ(static_cast<size_t>(writers * eventsEach), got.size());
    std::set<std::string> seen;
    for (const auto &line : got) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');)
            fields.push_back(f);
        // The four fields are time, writer name, event number and payload.
        ASSERT_EQ(4u, fields.size()) << line.substr(0, 80);
        ASSERT_FALSE(fields[0].empty());
        ASSERT_EQ(std::string::npos, fields[0].find_first_not_of("0123456789"));
        // The time must lie between the moment before the forks and now.
        ASSERT_LE(started, std::stoll(fields[0]));
        ASSERT_GE(std::time(nullptr), std::stoll(fields[0]));
        ASSERT_EQ(0u, fields[1].rfind("writer", 0));
        // Works back from the name to the letter: "writer3" leaves "3" after six characters, which
        // gives "d".
        const char letter = static_cast<char>('a' + std::stoi(fields[1].substr(6)));
        ASSERT_EQ(std::string(3000, letter), fields[3]);
        seen.insert(fields[1] + "/" + fields[2]);
    }
    // 1600 different writer and number pairs rule out a repeated event making up for a lost one.
    EXPECT_EQ(static_cast<size_t>(writers * eventsEach), seen.size());
}

TEST_F(TempRoot, MacsimRootNeverMakesTheHostASimulatedMac)
{
    // A complete-looking tree at MACSIM_ROOT; the process still runs on the host.
    writeFile(root / "private/var/macsim/marker", "clearnook-macsim-tree 1\ncomplete\n");
    // Together with the marker these folders make the tree look complete, yet the answer must stay
    // false.
    fs::create_directories(root / "Users/anna");
    fs::create_directories(root / "Applications");
    EXPECT_FALSE(macsim::insideSimulatedMac());
}
