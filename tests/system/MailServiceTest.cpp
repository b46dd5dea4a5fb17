/*
 * Tests the mail side of MacSystemService with no Mail behind it. useScript() puts answer() in
 * place of the service's script runner; each run is then recorded in a shared Script and gets the
 * next prepared result, written in the scan's or the deletion's line format. The usual path is to
 * prepare answers, scan so that the service has rows and junk ids, clear the recorded calls, run a
 * deletion, and compare the calls, the remaining rows, the counts and the message. The last test
 * leaves the script out: it builds a sample system tree and reads from its event log which Mail
 * was started.
 */
#include "Finish.h"
#include "MacSystemService.h"
#include "SignedApps.h"
#include "UserHome.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <memory>

// The mail operations against a scripted Mail: each run is recorded and answered from a list.
namespace {

// One recorded run. The script's text is not kept, so a scan shows as its floor with an empty id
// list, a deletion as its box and the ids asked for. The defaulted comparison lets a test check
// the whole sequence of runs, limits included, with one QCOMPARE.
struct Call {
    QString mode; // the scan's floor, or the deletion's first argument
    QStringList ids;
    double limit = 0;
    bool operator==(const Call &) const = default;
};

// Shared by the test and the runner through a shared_ptr, so a run still waiting can read it after
// the service has gone.
struct Script {
    QList<Shell::Result> answers; // in order; a run beyond them ends with status 0 and no output
    QList<Call> calls;
    // What the service showed when the scan script started.
    std::optional<qint64> folderSizeAtStart;
    // Together with the size above, this proves the order of steps: both are read inside the
    // scan's run, so a folder measured later would leave them at their defaults.
    bool lockedAtStart = false;
    // Not owned. It must be null or point to a living service whenever a scan starts, because
    // answer() reads through it.
    MacSystemService *service = nullptr;
    int delayMs = 0;
};

// A coroutine, so its arguments are taken by value: references could be dead once it resumes after
// the sleep. The call is recorded before the wait and the answer taken after it, so overlapping
// runs are counted as soon as they start but are answered in the order they wake.
QCoro::Task<Shell::Result> answer(std::shared_ptr<Script> script, QString text, QStringList args, double limit,
                                  Shell::Output output)
{
    // The two kinds of run share one runner; the script's text tells them apart.
    const bool scan = text == MailBridge::scanScript();
    if (scan && script->service) {
        script->folderSizeAtStart = script->service->mailFolderSize();
        script->lockedAtStart = script->service->mailFolderLocked();
    }
    // value(0) and mid(1) also work on an empty argument list, giving an empty mode and no ids
    // instead of an assertion.
    script->calls.append({args.value(0), args.mid(1), limit});
    if (script->delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(script->delayMs));
    // Each answer is used up, so the list must hold one per run in order. Running out is no error,
    // and a test that cares must check the recorded calls.
    Shell::Result result = script->answers.isEmpty() ? Shell::Result{} : script->answers.takeFirst();
    // A caller that asked for bytes finds the output in outBytes and an empty out. The answers can
    // therefore be written as text whichever form the service asks for.
    if (output == Shell::Output::Bytes)
        result.outBytes = std::exchange(result.out, {}).toUtf8();
    co_return result;
}

// The lambda owns a share of the script while the script points back without owning, so the two do
// not keep each other alive. Call it before the first scan, or the service would use its own
// runner.
void useScript(MacSystemService &service, const std::shared_ptr<Script> &script)
{
    script->service = &service;
    service.runMailScript = [script](QString text, QStringList args, double limit, Shell::Output output) {
        return answer(script, std::move(text), std::move(args), limit, output);
    };
}

// A run that succeeded: status 0, the given output and no error text. Failed runs are written out
// as status 1 with the text in the third field.
Shell::Result ok(const QString &out) { return {0, out, {}}; }

// The ids have the form box|number, such as inbox|2, and keep the list's order, so comparing them
// checks the sorting as well as the content.
QStringList idsOf(const MacSystemService &service)
{
    QStringList ids;
    for (const MailMessage &m : service.mailMessages())
        ids.append(m.id());
    return ids;
}

// The listed records of these ids, in the given order.
QList<MailMessage> pick(const MacSystemService &service, const QStringList &ids)
{
    QList<MailMessage> out;
    // The outer loop runs over the wanted ids, so the result follows their order and not the
    // list's. An id that is not listed is skipped without a word; the check of the recorded calls
    // would show it.
    for (const QString &id : ids) {
        for (const MailMessage &m : service.mailMessages()) {
            if (m.id() == id)
                out.append(m);
        }
    }
    return out;
}

// Each M line carries the box, the id and the size in its first fields. Messages 1 and 4 share the
// size 8000000 so that a sort which swaps equals is noticed, and message 3 has an empty subject,
// which must still give a row.
const QString messages = QStringLiteral("M\tinbox\t1\t8000000\t-60\tA\tEqual first\n"
                                        "M\tinbox\t2\t31000000\t-60\tB\tBig\n"
                                        "M\tinbox\t3\t6000000\t0\tC\t\n"
                                        "M\tsent\t4\t8000000\t-60\tD\tEqual second\n"
                                        "M\tsent\t5\t5000001\t-60\tE\tJust above\n");
// The junk as the scan writes it: the count, then a line per message's id.
QString junkOf(const QStringList &ids)
{
    // The count always matches the ids here: 31 and 32 give a J line with 2 and two JM lines. Rows
    // that need a count at odds with its ids write their lines by hand.
    QString out = QStringLiteral("J\t%1\n").arg(ids.size());
    for (const QString &id : ids)
        out += QStringLiteral("JM\t") + id + u'\n';
    return out;
}

const QStringList twelve{"301", "302", "303", "304", "305", "306", "307", "308", "309", "310", "311", "312"};
// Built from the two constants above, which must stay defined before it: globals of one source
// file are initialised from top to bottom. It gives 12 junk messages, 4 in the trash and five
// rows.
const QString listing = junkOf(twelve) + QStringLiteral("T\t4\n") + messages;

} // namespace

// The data tables store these types in QVariants, so Qt needs them as metatypes. The macro
// specialises a Qt template and must stand outside the unnamed namespace, before the first
// addColumn() or QFETCH that uses the type.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Shell::Result)
Q_DECLARE_METATYPE(std::optional<SignedApps::Signed>)

class MailServiceTest : public QObject
{
    Q_OBJECT

private slots:
    // The counts and the folder size are optionals: before a scan they are unset, which the
    // service keeps apart from a known zero.
    void startsWithoutMail()
    {
        MacSystemService service(nullptr);
        QCOMPARE(service.mailMinimumMB(), 5);
        QVERIFY(service.mailMessages().isEmpty());
        QVERIFY(!service.junkCount() && !service.mailTrashCount() && !service.mailFolderSize());
        QVERIFY(!service.mailFolderLocked() && !service.isScanningMail() && !service.hasScannedMail());
        QCOMPARE(service.mailFolder, UserHome::url() + QStringLiteral("/Library/Mail"));
    }

    // The folder is measured and shown before the script starts; the floor is the one set then;
    // equal sizes keep the script's order.
    void scanPublishesFolderThenList()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("1.emlx")));
        // The file gives the folder a known least size. The check further down asks for at least
        // 9000 bytes, not exactly that many, so a size counted in disk blocks passes too.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(9000, 'x')) == 9000);
        file.close();

        MacSystemService service(nullptr);
        auto script = std::make_shared<Script>();
        script->answers = {ok(listing)};
        useScript(service, script);
        service.mailFolder = folder.path();
        // 25 MB must reach the script as 25000000, so a megabyte is a million bytes here. The
        // prepared answer still holds smaller messages and all five are expected in the list: the
        // floor is the script's work, and the service does not filter again.
        service.setMailMinimumMB(25);
        QSignalSpy scanning(&service, &MacSystemService::isScanningMailChanged);
        // The busy flag clears before the done flag turns on.
        std::optional<bool> busyWhenDone;
        // The optional stays empty if the signal does not come, and the comparison with false then
        // fails too. One check thus covers both a missing signal and a wrong order.
        connect(&service, &MacSystemService::hasScannedMailChanged, &service,
                [&] { busyWhenDone = service.isScanningMail(); });

        finish(service.scanMail());
        QCOMPARE(busyWhenDone, false);
        QCOMPARE(script->calls, (QList<Call>{{QStringLiteral("25000000"), {}, 180}}));
        QVERIFY(script->folderSizeAtStart.value_or(0) >= 9000);
        QVERIFY(!script->lockedAtStart);
        // By falling size: 31000000, then the two of 8000000 as the script gave them, then 6000000
        // and 5000001.
        QCOMPARE(idsOf(service), (QStringList{"inbox|2", "inbox|1", "sent|4", "inbox|3", "sent|5"}));
        QCOMPARE(service.junkCount(), 12);
        QCOMPARE(service.mailTrashCount(), 4);
        // One change to busy and one back; a third would mean that the flag flickered during the
        // scan.
        QCOMPARE(scanning.count(), 2);
        QVERIFY(!service.isScanningMail() && service.hasScannedMail());
        QVERIFY(!service.message());
    }

    // A folder that cannot be listed is locked, and the scan goes on; a failed scan keeps the
    // list and counts and tells why; a count whose line does not come keeps its value.
    void failuresKeepWhatWasShown()
    {
        MacSystemService service(nullptr);
        auto script = std::make_shared<Script>();
        // One answer for each of the three scans below: a full one, a refusal, and one with
        // neither a J line nor a final line break. The last must still yield its M line.
        script->answers = {ok(listing),
                           {1, {}, QStringLiteral("execution error: Not authorized (-1743)")},
                           ok("T\t9\nM\tinbox\t7\t9000000\t0\tF\tNew")};
        useScript(service, script);
        service.mailFolder = QStringLiteral("/nonexistent/Library/Mail");

        finish(service.scanMail());
        QVERIFY(script->lockedAtStart);
        QVERIFY(service.mailFolderLocked() && !service.mailFolderSize());
        // Kept to compare after the failed scan, which must leave the same rows in the same order.
        const QStringList listed = idsOf(service);
        QCOMPARE(listed.size(), 5);

        finish(service.scanMail());
        // Only the beginning is compared, which is enough to show that the -1743 in the error text
        // chose this message.
        QVERIFY(service.message().value_or("").startsWith("Clearnook darf Mail noch nicht steuern."));
        QCOMPARE(idsOf(service), listed);
        QCOMPARE(service.junkCount(), 12);
        QVERIFY(!service.isScanningMail() && service.hasScannedMail());

        // Cleared by hand so that the last check proves the third scan set no message of its own.
        service.setMessage(std::nullopt);
        finish(service.scanMail());
        // A good scan replaces the list as a whole: the five earlier rows are gone. The junk count
        // stays at 12 for want of a J line, while the T line moves the trash to 9.
        QCOMPARE(idsOf(service), QStringList{"inbox|7"});
        QCOMPARE(service.junkCount(), 12);
        QCOMPARE(service.mailTrashCount(), 9);
        QVERIFY(!service.message());
    }

    // The trash is unknown when each deletion starts. A first successful run therefore counts up
    // from zero, while -1 in the trash column means that it stayed unknown.
    void deletions_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QList<Shell::Result>>("answers");
        QTest::addColumn<QList<Call>>("calls");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("trash"); // -1: none
        QTest::addColumn<QString>("message");

        // The rows in listed order, by size; the left column must keep this order.
        const QStringList all{"inbox|2", "inbox|1", "sent|4", "inbox|3", "sent|5"};
        const Shell::Result timedOut{1, {}, QStringLiteral("execution error: AppleEvent timed out. (-1712)")};
        const QString slow =
            QStringLiteral("Mail hat zu lange gebraucht. Versuche es nochmal, wenn Mail fertig geladen ist.");
        // The sent message is given first, yet the inbox run is expected first: the box sets the
        // order of the runs, not the selection.
        QTest::newRow("inbox first, then sent")
            << QStringList{"sent|4", "inbox|2"} << QList<Shell::Result>{ok("D\t2\n"), ok("D\t4\n")}
            << QList<Call>{{"inbox", {"2"}, 180}, {"sent", {"4"}, 180}} << QStringList{"inbox|1", "inbox|3", "sent|5"}
            << 2 << QString();
        QTest::newRow("only sent: one run")
            << QStringList{"sent|5"} << QList<Shell::Result>{ok("D\t5\n")} << QList<Call>{{"sent", {"5"}, 180}}
            << QStringList{"inbox|2", "inbox|1", "sent|4", "inbox|3"} << 1 << QString();
        // Even with nothing to delete the trash goes from unknown to 0, unlike after a failed
        // first run.
        QTest::newRow("no message: no run")
            << QStringList{} << QList<Shell::Result>{} << QList<Call>{} << all << 0 << QString();
        // What the first run confirmed is kept although the second fails: messages 2 and 1 leave
        // the list and count as 2, message 4 stays.
        QTest::newRow("sent fails after the inbox moved its messages")
            << QStringList{"inbox|2", "inbox|1", "sent|4"} << QList<Shell::Result>{ok("D\t2\nD\t1\n"), timedOut}
            << QList<Call>{{"inbox", {"2", "1"}, 180}, {"sent", {"4"}, 180}}
            << QStringList{"sent|4", "inbox|3", "sent|5"} << 2 << slow;
        QTest::newRow("the inbox fails: nothing goes, sent is not asked")
            << QStringList{"inbox|2", "sent|4"} << QList<Shell::Result>{timedOut} << QList<Call>{{"inbox", {"2"}, 180}}
            << all << -1 << slow;
        // Traced: F 2 is refused, so it stays and is told. D 1 moved and counts. N 3 is gone
        // already, so its row leaves without counting. D 99 was not asked for and is ignored, and
        // the second D 1 counts no more. The trash ends at 1.
        QTest::newRow("kept by Mail: listed and told; gone already: dropped, not counted")
            << QStringList{"inbox|2", "inbox|1", "inbox|3"}
            << QList<Shell::Result>{ok("F\t2\nD\t1\nN\t3\nD\t99\nD\t1\n")}
            << QList<Call>{{"inbox", {"2", "1", "3"}, 180}} << QStringList{"inbox|2", "sent|4", "sent|5"} << 1
            << QStringLiteral("1 E-Mail konnte nicht in den Papierkorb von Mail gelegt werden.");
        // Trash 0 and not -1, because the inbox run itself ended well; it just moved nothing. Of
        // the two things to tell, the time-out is shown.
        QTest::newRow("a failed run's text wins over refusals")
            << QStringList{"inbox|2", "sent|4"} << QList<Shell::Result>{ok("F\t2\n"), timedOut}
            << QList<Call>{{"inbox", {"2"}, 180}, {"sent", {"4"}, 180}} << all << 0 << slow;
        // A bare number is not a result line, so the row stays even though the run ended with
        // status 0.
        QTest::newRow("no lines: nothing counts as moved")
            << QStringList{"inbox|2"} << QList<Shell::Result>{ok("3\n")} << QList<Call>{{"inbox", {"2"}, 180}} << all
            << 0 << QString();
    }

    // Rows leave only for what Mail moved or no longer has; the trash grows by what it moved.
    void deletions()
    {
        QFETCH(QStringList, given);
        QFETCH(QList<Shell::Result>, answers);
        QFETCH(QList<Call>, calls);
        QFETCH(QStringList, left);
        QFETCH(int, trash);
        QFETCH(QString, message);

        MacSystemService service(nullptr);
        auto script = std::make_shared<Script>();
        // Without a T line: the trash count starts unknown.
        script->answers = {ok(QStringLiteral("J\t12\n") + messages)};
        useScript(service, script);
        service.mailFolder = m_empty.path();
        finish(service.scanMail());
        // A precondition of the trash column: with a known count before the deletion, its values
        // would be off by that count.
        QVERIFY(!service.mailTrashCount());
        // Drops the scan's call, so the comparison sees the deletion's runs alone. The answers are
        // replaced as a whole for the same reason.
        script->calls.clear();
        script->answers = answers;

        finish(service.deleteMails(pick(service, given)));
        QCOMPARE(script->calls, calls);
        QCOMPARE(idsOf(service), left);
        QCOMPARE(service.mailTrashCount().value_or(-1), trash);
        QCOMPARE(service.message().value_or(QString()), message);
    }

    // Each row gives the scan's output and the result of the deletion. The junk and trash columns
    // are the counts after it, worked out from the 3 and 4 of the usual listing.
    void junk_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<Shell::Result>("result");
        QTest::addColumn<int>("shown"); // the count after the scan; -1: none
        QTest::addColumn<QList<Call>>("calls");
        QTest::addColumn<int>("junk"); // -1: none
        QTest::addColumn<int>("trash");
        QTest::addColumn<QString>("message");

        const QString three = junkOf({"31", "32", "33"}) + QStringLiteral("T\t4\n");
        const QList<Call> askedThree{{"junk", {"31", "32", "33"}, 180}};
        const QString notMoved = QStringLiteral("%1 E-Mails konnten nicht in den Papierkorb von Mail gelegt werden.");
        // All three are confirmed: junk 3 - 3 = 0, trash 4 + 3 = 7.
        QTest::newRow("the shown ones go, by id")
            << three << ok("D\t31\nD\t32\nD\t33\n") << 3 << askedThree << 0 << 7 << QString();
        // Id 34 is confirmed but was not asked for, so the sums are the same as in the row above.
        QTest::newRow("one that came after the scan is neither asked for nor counted")
            << three << ok("D\t31\nD\t34\nD\t32\nD\t33\n") << 3 << askedThree << 0 << 7 << QString();
        // One moved, one refused, one gone: the trash becomes 4 + 1 = 5 and the junk 3 - 2 = 1, as
        // the gone one is no longer junk. The message counts both that did not move, unlike
        // deleteMails(), which drops gone messages silently.
        QTest::newRow("refused and gone meanwhile: told; the refused one is still junk")
            << three << ok("D\t31\nF\t32\nN\t33\n") << 3 << askedThree << 1 << 5 << notMoved.arg(2);
        QTest::newRow("no lines: nothing counts as deleted, and it is told")
            << three << ok("3\n") << 3 << askedThree << 3 << 4 << notMoved.arg(3);
        QTest::newRow("the run fails: the counts stay, the reason is told")
            << three << Shell::Result{1, {}, QStringLiteral("execution error: AppleEvent timed out. (-1712)")} << 3
            << askedThree << 3 << 4
            << QStringLiteral("Mail hat zu lange gebraucht. Versuche es nochmal, wenn Mail fertig geladen ist.");
        // The count shown follows the distinct ids, so 1 and not the 2 of the J line. Counting the
        // line instead would leave one junk message behind after a full success.
        QTest::newRow("a repeated id is asked for once")
            << QStringLiteral("J\t2\nJM\t31\nJM\t31\nT\t4") << ok("D\t31\n") << 1 << QList<Call>{{"junk", {"31"}, 180}}
            << 0 << 5 << QString();
        // Without ids there is nothing that could be asked for, so 12 is shown as 0 rather than as
        // messages the button could not delete.
        QTest::newRow("a count without ids: nothing shown, no run")
            << QStringLiteral("J\t12\nT\t4") << ok("12") << 0 << QList<Call>{} << 0 << 4 << QString();
        // Unknown, not zero. The JM line below the bad count must not lead to a deletion either.
        QTest::newRow("an unreadable count: its ids are not acted on")
            << QStringLiteral("J\tx\nJM\t31\nT\t4") << ok("D\t31\n") << -1 << QList<Call>{} << -1 << 4 << QString();
        QTest::newRow("junk unknown: no run") << "X" << ok("0") << -1 << QList<Call>{} << -1 << -1 << QString();
    }

    // Emptying the junk asks Mail for the scanned ids only and counts only what it confirms moved.
    void junk()
    {
        QFETCH(QString, listing);
        QFETCH(Shell::Result, result);
        QFETCH(int, shown);
        QFETCH(QList<Call>, calls);
        QFETCH(int, junk);
        QFETCH(int, trash);
        QFETCH(QString, message);

        MacSystemService service(nullptr);
        auto script = std::make_shared<Script>();
        // The scan takes the first answer and the deletion the second. In the rows that expect no
        // run the second stays unused.
        script->answers = {{0, listing, {}}, result};
        useScript(service, script);
        service.mailFolder = m_empty.path();
        finish(service.scanMail());
        QCOMPARE(service.junkCount().value_or(-1), shown);
        script->calls.clear();
        finish(service.deleteJunk());
        QCOMPARE(script->calls, calls);
        QCOMPARE(service.junkCount().value_or(-1), junk);
        QCOMPARE(service.mailTrashCount().value_or(-1), trash);
        QCOMPARE(service.message().value_or(QString()), message);
    }

    // The seam sets the limit of every run.
    void timeLimitSeam()
    {
        MacSystemService service(nullptr);
        auto script = std::make_shared<Script>();
        useScript(service, script);
        service.mailFolder = m_empty.path();
        // The limit is shared by the whole process. It is put back before the checks, because a
        // failing QCOMPARE leaves the function at once and later tests would run with 2.5 instead
        // of 180.
        const double saved = MailBridge::timeLimit;
        MailBridge::timeLimit = 2.5;
        script->answers = {ok(listing)};
        finish(service.scanMail());
        // Gets a run because the listing above holds junk ids. No answer is left for it, which
        // does not matter: only its limit is looked at.
        finish(service.deleteJunk());
        MailBridge::timeLimit = saved;
        QCOMPARE(script->calls.size(), 2);
        QCOMPARE(script->calls[0].limit, 2.5);
        QCOMPARE(script->calls[1].limit, 2.5);
    }

    // A service that goes while its scripts run is not touched when they end.
    void serviceGoneDuringRuns()
    {
        auto script = std::make_shared<Script>();
        // One for the first scan and three for the runs that overlap. Which of them gets which
        // answer is of no weight, as the checks below look only at whether the runs end.
        script->answers = {ok(listing), ok(listing), ok("D\t2\n"), ok("D\t301\n")};
        bool scanned = false, deleted = false, emptied = false;
        {
            auto service = std::make_unique<MacSystemService>(nullptr);
            useScript(*service, script);
            service->mailFolder = m_empty.path();
            // A first scan for the junk to empty.
            finish(service->scanMail());
            script->calls.clear();
            // Long enough that all three runs are still asleep when the service is destroyed. Set
            // after the first scan, which needs no delay.
            script->delayMs = 200;
            MailMessage message;
            message.setBox(QStringLiteral("inbox"));
            message.setMessageID(QStringLiteral("2"));
            // Captures nothing on purpose: a coroutine's frame does not hold its lambda's
            // captures. The task is moved into the frame, and the flags live outside the inner
            // block, so they outlast the service. The returned task is dropped, since a QCoro task
            // starts at once and runs on without it.
            auto run = [](QCoro::Task<> task, bool &done) -> QCoro::Task<> {
                co_await task;
                done = true;
            };
            run(service->scanMail(), scanned);
            run(service->deleteMails({message}), deleted);
            run(service->deleteJunk(), emptied);
            // The service is about to go. From here a scan that starts late leaves the service
            // alone instead of reading through a dead pointer.
            script->service = nullptr;
            // All three scripts run when the service goes.
            QTRY_COMPARE_WITH_TIMEOUT(script->calls.size(), 3, 5000);
            QVERIFY(!scanned && !deleted && !emptied);
        }
        // The waiting coroutines must still come to an end without their service, or the callers
        // would hang.
        QTRY_VERIFY_WITH_TIMEOUT(scanned && deleted && emptied, 5000);
        // Still three: no run was started after the service had gone.
        QCOMPARE(script->calls.size(), 3);
    }

    // „Mail öffnen“ starts Apple's own Mail, never a bundle that merely calls itself com.apple.mail
    // (first in the system's order: /Applications comes before /System/Applications); without
    // Apple's it does nothing, as without Mail.
    void opensOnlyApplesMail_data()
    {
        using SignedApps::Signed;
        QTest::addColumn<bool>("real");
        QTest::addColumn<std::optional<Signed>>("fake");
        QTest::addColumn<bool>("opened");
        // In each row the expected result equals the first column: the other bundle changes
        // nothing, whether it is unsigned or signed by another team.
        QTest::newRow("Mail") << true << std::optional<Signed>() << true;
        QTest::newRow("an unsigned one alone") << false << std::optional(Signed::Not) << false;
        QTest::newRow("an unsigned one beside Mail") << true << std::optional(Signed::Not) << true;
        QTest::newRow("another team's alone") << false << std::optional(Signed::OtherTeam) << false;
        QTest::newRow("another team's beside Mail") << true << std::optional(Signed::OtherTeam) << true;
    }

    void opensOnlyApplesMail()
    {
        QFETCH(bool, real);
        QFETCH(std::optional<SignedApps::Signed>, fake);
        QFETCH(bool, opened);
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        // The helpers return an error text, so an empty string means success and a failure shows
        // its reason in the test's output.
        QCOMPARE(SignedApps::trustSampleRoot(tree.path()), QString());
        const QString id = QStringLiteral("com.apple.mail");
        const QString mail = tree.path() + QStringLiteral("/System/Applications/Mail.app");
        if (real)
            QCOMPARE(SignedApps::app(mail, id, SignedApps::Signed::Apple), QString());
        if (fake)
            QCOMPARE(SignedApps::app(tree.path() + QStringLiteral("/Applications/Mail.app"), id, *fake), QString());
        // The folder of the event log that is read below.
        QVERIFY(QDir().mkpath(tree.path() + QStringLiteral("/private/var/macsim")));
        // Must be set before the service looks for Mail. The guard removes it on each way out, a
        // failed check included, so no later test runs against a deleted tree.
        qputenv("MACSIM_ROOT", tree.path().toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("MACSIM_ROOT"); });

        MacSystemService service(nullptr);
        service.openMail();
        // Lets work handed to the thread pool finish, so that the log is complete before it is
        // read.
        QThreadPool::globalInstance()->waitForDone();
        const QByteArray events = TestFiles::readFile(tree.path() + QStringLiteral("/private/var/macsim/events.log"));
        // Checked in both directions: in the rows without the real Mail there must be no start at
        // all.
        QCOMPARE(events.contains("\tworkspace\topen-application\t"), opened);
        if (opened)
            QVERIFY(events.endsWith(("\tworkspace\topen-application\tcom.apple.mail\t" + mail + "\n").toUtf8()));
    }

private:
    // An empty Mail folder for the runs that do not look at it.
    QTemporaryDir m_empty;
};

// Makes a main() without a GUI but with the event loop that the coroutines and signals need. The
// moc output is included below because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(MailServiceTest)
#include "MailServiceTest.moc"
