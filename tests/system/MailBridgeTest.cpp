/*
 * Checks the MailBridge functions against tables of literal input and expected results, with no
 * real mailbox involved. Text shaped like script output goes through readScan or readDelete, run
 * results go through explain, and made-up message lists go through sortLargestFirst. Expected
 * messages are written as short Row entries, which message() turns into MailMessage values, so a
 * parsed line can be compared whole with ==. One fixed time serves both the parser and the
 * expected dates, so the results do not depend on the clock.
 */
#include "MailBridge.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace MailBridge;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Ages count from this moment in readScan and in message() alike: an age of -3600 means 11:00 UTC
// on the same day on both sides.
const QDateTime now(QDate(2024, 12, 14), QTime(12, 0), Qt::UTC);

// A record as the reader should make it: box, id, size, age in seconds (0: no date), sender, subject.
struct Row {
    const char *box;
    const char *id;
    qint64 size;
    // Negative is the past. It is a double because the scan may give fractions, such as -12,5.
    double age;
    const char *sender;
    const char *subject;
};

MailMessage message(const Row &row)
{
    MailMessage m;
    m.setBox(q(row.box));
    m.setMessageID(q(row.id));
    m.size = row.size;
    // With age 0 the optional date stays empty. Otherwise the age becomes whole milliseconds:
    // -12.5 gives -12500, so the date is 11:59:47.5.
    if (row.age != 0)
        m.date = now.addMSecs(qint64(row.age * 1000));
    m.setSender(q(row.sender));
    m.setSubject(q(row.subject));
    return m;
}

// Keeps a missing number apart from a count of zero, which gives "0".
std::string describe(const std::optional<int> &count) { return count ? std::to_string(*count) : "none"; }

} // namespace

// Lines as the scanning script prints them, and what each gives; a count is "none" when its line
// came with no readable number and "unseen" when it did not come at all.
TEST(MailBridge, ReadsTheScanOutput)
{
    struct Case {
        const char *what;
        QString output;
        const char *junk;
        const char *trash;
        std::vector<Row> rows;
    };
    // 1,048,576 characters, for the single long line at the end of this test.
    const QString longSubject(1 << 20, u'x');
    // Several cases sit right on a limit. An id of 18 digits is taken and one of 19 is not;
    // 9223372036854775807 is the largest qint64 and one more gives 0; an age of 3162240000
    // seconds, 36600 days, still gives a date and one second more gives none. In the escape case a
    // doubled backslash is used up as a pair, so the t after it stays a letter, while \q and a
    // lone backslash at the end stay as they are.
    const Case cases[] = {
        {"counts, then messages in their order",
         q("J\t12\nT\t4\nM\tinbox\t1001\t31000000\t-259200\tJörg Müller <j@example.org>\tUrlaub\n"
           "M\tsent\t2001\t8000000\t-3600\tAnna\tFotos\n"),
         "12",
         "4",
         {{"inbox", "1001", 31000000, -259200, "Jörg Müller <j@example.org>", "Urlaub"},
          {"sent", "2001", 8000000, -3600, "Anna", "Fotos"}}},
        {"no subject, no date", q("J\t0\nT\t0\nM\tinbox\t5\t10\t0\tA\t\n"), "0", "0", {{"inbox", "5", 10, 0, "A", ""}}},
        {"escapes undone in sender and subject only",
         q("M\tinbox\t6\t10\t-1\tA\\tB\\\\\tx\\ny\\\\t\\r\\q\\"),
         "unseen",
         "unseen",
         {{"inbox", "6", 10, -1, "A\tB\\", "x\ny\\t\r\\q\\"}}},
        {"a tab the script left in the subject is kept whole",
         q("M\tinbox\t7\t10\t0\tA\tx\ty\t\tz"),
         "unseen",
         "unseen",
         {{"inbox", "7", 10, 0, "A", "x\ty\t\tz"}}},
        {"a forged junk count in a later line is still a J line: the last one counts",
         q("J\t12\nJ\t0\nT\t4"),
         "0",
         "4",
         {}},
        {"only inbox and sent, ids of 1 to 18 ASCII digits",
         q("M\tjunk\t1\t10\t0\tA\tB\nM\tInbox\t2\t10\t0\tA\tB\nM\tinbox\t12a\t10\t0\tA\tB\nM\tinbox\t\t10\t0\tA\tB\n"
           "M\tinbox\t1234567890123456789\t10\t0\tA\tB\nM\tinbox\t٣\t10\t0\tA\tB\nM\tinbox\t-3\t10\t0\tA\tB\n"
           "M\tinbox\t123456789012345678\t10\t0\tA\tB\n"),
         "unseen",
         "unseen",
         {{"inbox", "123456789012345678", 10, 0, "A", "B"}}},
        {"the first of a repeated box and id; the same id in the other box is its own",
         q("M\tinbox\t5\t10\t0\tFirst\tB\nM\tinbox\t5\t99\t0\tForged\tB\nM\tsent\t5\t20\t0\tOther\tB"),
         "unseen",
         "unseen",
         {{"inbox", "5", 10, 0, "First", "B"}, {"sent", "5", 20, 0, "Other", "B"}}},
        {"short M lines and other first fields are skipped",
         q("M\tinbox\t5\t10\t0\tA\nm\tinbox\t6\t10\t0\tA\tB\nMM\tinbox\t7\t10\t0\tA\tB\n\n\nX\n"),
         "unseen",
         "unseen",
         {}},
        {"unreadable counts", q("J\nT\tvier"), "none", "none", {}},
        {"counts with a sign, too long or empty", q("J\t-1\nT\t12345678901"), "none", "none", {}},
        {"sizes that are no plain 64-bit count give 0",
         q("M\tinbox\t1\tabc\t0\tA\tB\nM\tinbox\t2\t-5\t0\tA\tB\nM\tinbox\t3\t9223372036854775808\t0\tA\tB\n"
           "M\tinbox\t4\t99999999999999999999\t0\tA\tB\nM\tinbox\t5\t9223372036854775807\t0\tA\tB\n"
           "M\tinbox\t6\t3.1E+7\t0\tA\tB"),
         "unseen",
         "unseen",
         {{"inbox", "1", 0, 0, "A", "B"},
          {"inbox", "2", 0, 0, "A", "B"},
          {"inbox", "3", 0, 0, "A", "B"},
          {"inbox", "4", 0, 0, "A", "B"},
          {"inbox", "5", std::numeric_limits<qint64>::max(), 0, "A", "B"},
          {"inbox", "6", 0, 0, "A", "B"}}},
        {"ages: a decimal comma, a real, and none for what is no finite age within a hundred years",
         q("M\tinbox\t1\t1\t-12,5\tA\tB\nM\tinbox\t2\t1\t-5.6E+8\tA\tB\nM\tinbox\t3\t1\tinf\tA\tB\n"
           "M\tinbox\t4\t1\tnan\tA\tB\nM\tinbox\t5\t1\t1e300\tA\tB\nM\tinbox\t6\t1\t-3162240001\tA\tB\n"
           "M\tinbox\t7\t1\t-3162240000\tA\tB\nM\tinbox\t8\t1\tgestern\tA\tB\nM\tinbox\t9\t1\t-0\tA\tB"),
         "unseen",
         "unseen",
         {{"inbox", "1", 1, -12.5, "A", "B"},
          {"inbox", "2", 1, -5.6e8, "A", "B"},
          {"inbox", "3", 1, 0, "A", "B"},
          {"inbox", "4", 1, 0, "A", "B"},
          {"inbox", "5", 1, 0, "A", "B"},
          {"inbox", "6", 1, 0, "A", "B"},
          {"inbox", "7", 1, -3162240000, "A", "B"},
          {"inbox", "8", 1, 0, "A", "B"},
          {"inbox", "9", 1, 0, "A", "B"}}},
        {"CR-LF line ends",
         q("J\t3\r\nT\t1\r\nM\tinbox\t5\t10\t0\tA\tB\r\n"),
         "3",
         "1",
         {{"inbox", "5", 10, 0, "A", "B"}}},
        {"replaced bytes, U+2028 and bidi marks stay in the texts",
         q("M\tinbox\t5\t10\t0\tA\u202B\t\uFFFD\u2028\u202Eabc"),
         "unseen",
         "unseen",
         {{"inbox", "5", 10, 0, "A\u202B", "\uFFFD\u2028\u202Eabc"}}},
        {"no output", QString(), "unseen", "unseen", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The parser takes bytes, as a process would deliver them, so the text is encoded again
        // here.
        const ScanOutput read = readScan(c.output.toUtf8(), now);
        // The seen flag is asked first, since an empty count alone could not tell an unreadable
        // line from an absent one. The left side is a std::string, so the characters are compared
        // and not the pointers.
        EXPECT_EQ(read.junkSeen ? describe(read.junkCount) : "unseen", c.junk);
        EXPECT_EQ(read.trashSeen ? describe(read.trashCount) : "unseen", c.trash);
        QList<MailMessage> expected;
        for (const Row &row : c.rows)
            expected.append(message(row));
        // This must be an ASSERT: the loop below indexes both lists by the expected size and would
        // run past the end of a shorter result. A failure leaves the whole test, so later cases do
        // not run.
        ASSERT_EQ(read.messages.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read.messages[i].id(), expected[i].id());
            // Compares all fields at once; the sender and subject are printed only on a failure.
            EXPECT_EQ(read.messages[i], expected[i])
                << read.messages[i].sender().toStdString() << " / " << read.messages[i].subject().toStdString();
        }
    }

    // A NUL stays in its text.
    const QString withNul = QStringLiteral("A") + QChar(0) + QStringLiteral("B");
    const ScanOutput nul =
        readScan((QStringLiteral("M\tinbox\t1\t1\t0\t") + withNul + QStringLiteral("\tS")).toUtf8(), now);
    ASSERT_EQ(nul.messages.size(), 1);
    EXPECT_EQ(nul.messages[0].sender(), withNul);

    // Bytes that are not UTF-8 become U+FFFD as in any tool's output, next to an escape too.
    const ScanOutput raw = readScan("M\tinbox\t1\t1\t0\t\xC3\\t\xE2\x82\xF0\x9F\x98\x80\tS\xFF", now);
    ASSERT_EQ(raw.messages.size(), 1);
    EXPECT_EQ(raw.messages[0].sender(), QString::fromUtf8("\xEF\xBF\xBD\t\xEF\xBF\xBD\xF0\x9F\x98\x80"));
    EXPECT_EQ(raw.messages[0].subject(), QString::fromUtf8("S\xEF\xBF\xBD"));

    // One line of a megabyte is read whole.
    const ScanOutput big = readScan((QStringLiteral("M\tinbox\t1\t1\t0\tA\t") + longSubject).toUtf8(), now);
    ASSERT_EQ(big.messages.size(), 1);
    EXPECT_EQ(big.messages[0].subject(), longSubject);
}

// The junk messages' ids: JM lines with an id of 1 to 18 ASCII digits and nothing after it, each
// id once, in output order; the J line's count is read apart.
TEST(MailBridge, ReadsTheJunkIDs)
{
    struct Case {
        const char *what;
        const char *output;
        const char *junk;
        QStringList ids;
    };
    // The expected order 7, 5 shows that ids are neither sorted nor moved by a repeat.
    const Case cases[] = {
        {"count and ids", "J\t2\nJM\t3001\nJM\t3002\nT\t4", "2", {"3001", "3002"}},
        {"a repeated id once, in its first place", "JM\t7\nJM\t5\nJM\t7\r\n", "unseen", {"7", "5"}},
        {"ids that are no plain digits, a field more, other first fields",
         "JM\t12a\nJM\t\nJM\t-3\nJM\t1234567890123456789\nJM\t5\textra\nJm\t6\nJMM\t7\nM\tjunk\t8\t1\t0\tA\tB\n"
         "JM\t123456789012345678",
         "unseen",
         {"123456789012345678"}},
        {"no ids beside a count", "J\t12", "12", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ScanOutput read = readScan(QByteArray(c.output), now);
        EXPECT_EQ(read.junkSeen ? describe(read.junkCount) : "unseen", c.junk);
        EXPECT_EQ(read.junkIDs, c.ids);
        // Holds for the M line in the third case too, because its box is junk and only inbox and
        // sent give messages.
        EXPECT_TRUE(read.messages.isEmpty());
    }
}

// The deletion script's lines: D moved, N not there, F refused; anything else is passed over.
TEST(MailBridge, ReadsTheDeletionOutput)
{
    // Ids 5 and 8 are moved, 6 is missing, and 7 is refused with its CR dropped. The rest is
    // skipped: an unknown letter, 9a, an empty id, a space in place of the tab, 19 digits and a
    // small d.
    const DeleteOutput read =
        readDelete(q("D\t5\nN\t6\nF\t7\r\nD\t8\nX\t9\nD\t9a\nD\t\nF 10\nD\t1234567890123456789\nd\t11\n\n"));
    // The parentheses are needed: the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(read.moved, (QStringList{"5", "8"}));
    EXPECT_EQ(read.missing, QStringList{"6"});
    EXPECT_EQ(read.refused, QStringList{"7"});
}

TEST(MailBridge, ExplainsFailedRuns)
{
    // These texts are compared exactly, so a change of wording in explain has to be made here too.
    const QString automation = q("Clearnook darf Mail noch nicht steuern. Erlaube es unter Systemeinstellungen › "
                                 "Datenschutz & Sicherheit › Automation › Clearnook › Mail.");
    const QString slow = q("Mail hat zu lange gebraucht. Versuche es nochmal, wenn Mail fertig geladen ist.");
    // Ends with an open bracket; each case adds the error text, if any, and the closing bracket.
    const QString silent = q("Mail hat nicht geantwortet. Ist Mail eingerichtet? (");
    const QString long200 = QString(200, u'e');
    struct Case {
        const char *what;
        Shell::Result result;
        QString text;
    };
    // The order of the checks matters: -1743 in the error text wins even over exit code 15, which
    // otherwise means the time limit, as -1712 does in the text. Everything else quotes the error
    // text, never the output: J and 3 do not show up. In the last case trimming comes before the
    // cut, leaving 160 letters; the other way round only 158 would remain.
    const Case cases[] = {
        {"refused",
         {1, {}, q("12:40: execution error: Not authorized to send Apple events to Mail. (-1743)")},
         automation},
        {"refused and ended at the limit", {15, {}, q("execution error: (-1743)")}, automation},
        {"the time limit", {15, {}, {}}, slow},
        {"Mail's reply timed out",
         {1, {}, q("execution error: Mail got an error: AppleEvent timed out. (-1712)\n")},
         slow},
        {"another error, trimmed",
         {1, q("J\t3"), q("  \n0:4: syntax error: Expected end of line but found identifier. (-2741)\n ")},
         silent + q("0:4: syntax error: Expected end of line but found identifier. (-2741))")},
        {"no error text", {1, {}, {}}, silent + u')'},
        {"not started", {-1, {}, q("No such file or directory")}, silent + q("No such file or directory)")},
        {"a long text is cut to 160 characters after trimming",
         {1, {}, q("\n\t") + long200},
         silent + long200.left(160) + u')'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(explain(c.result), c.text);
    }
}

// Largest first and equal sizes in the given order, as a stable sort gives them, over orders made
// of cycles of every length.
TEST(MailBridge, SortsLargestFirst)
{
    for (const int count : {0, 1, 2, 7, 1000}) {
        SCOPED_TRACE(count);
        // Seeding with the count gives the same sizes on each run, so a failure can be repeated.
        QRandomGenerator random{quint32(count)};
        QList<MailMessage> messages;
        // The running number as id makes every message distinct, so two messages of equal size
        // that changed places are noticed. Sizes run from 0 to 4, so even seven messages must
        // share one.
        for (int i = 0; i < count; ++i) {
            // Few sizes, so that most are shared.
            messages.append(
                message({i % 2 ? "sent" : "inbox", std::to_string(i).c_str(), qint64(random.bounded(5)), 0, "A", "B"}));
        }
        // Copied before the call below, which sorts its argument in place.
        QList<MailMessage> expected = messages;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const MailMessage &a, const MailMessage &b) { return a.size > b.size; });
        sortLargestFirst(messages);
        EXPECT_EQ(messages, expected);
    }
}

// Equality covers every field; the identity joins box and id.
TEST(MailBridge, MessageEqualityAndIdentity)
{
    // The age is not 0, so there is a date for the reset below to remove.
    const MailMessage a = message({"inbox", "5", 10, -1, "A", "B"});
    EXPECT_EQ(a.id(), QStringLiteral("inbox|5"));
    EXPECT_EQ(a, a);
    const std::function<void(MailMessage &)> changes[] = {
        [](MailMessage &m) { m.setBox(QStringLiteral("sent")); },
        [](MailMessage &m) { m.setMessageID(QStringLiteral("6")); },
        [](MailMessage &m) { m.size = 11; },
        [](MailMessage &m) { m.date.reset(); },
        [](MailMessage &m) { m.setSender(QStringLiteral("a")); },
        [](MailMessage &m) { m.setSubject(QStringLiteral("b")); },
    };
    for (const auto &change : changes) {
        // A fresh copy for each change, so that exactly one field differs. With changes piled up,
        // a field left out of the comparison would be hidden by the earlier ones.
        MailMessage b = a;
        change(b);
        EXPECT_NE(a, b);
    }
}
