/*
 * Runs the mail operations of MacSystemService end to end against a sample mailbox store and
 * checks both what the service shows and which files moved. State files written through setState()
 * make the simulated Mail slow, refusing or partly unreadable, and clearStates() takes them away
 * around each test. The tests change the store and count on its starting content: deletions()
 * empties the junk that hostileTexts() expects to be twelve, and noMail() needs a system without
 * Mail. They therefore cannot all share one sample.
 */
#include "Finish.h"
#include "MacSystemService.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

// Runs as anna inside a sample Mac: the mail operations through the real scripts, osascript's
// Mail interpreter and the mailbox store, down each way Mail fails.
namespace {

// The two accounts below are built from this path, so it must stay defined before them.
const QString store = QStringLiteral("/Users/anna/Library/Mail/V10");
const QString icloud = store + QStringLiteral("/1A2B3C4D-ICLOUD");
const QString gmail = store + QStringLiteral("/5E6F7A8B-GMAIL");

// Ends the program on failure. Going on would test a Mail that behaves normally, and the wrong
// check would be the one to fail.
void setState(const QString &facility, const QString &key, const QString &value)
{
    if (!Simulation::setState(facility, key, value).isEmpty())
        qFatal("cannot write the state %s/%s", qPrintable(facility), qPrintable(key));
}

void clearStates()
{
    // Must name each key that a test sets; one left out would carry its failure into the next
    // test. Removing a file that is not there does no harm.
    for (const char *key : {"timeout", "hang", "unreadable", "undeletable", "launch-delay"})
        QFile::remove(Simulation::statePath("mail", QString::fromLatin1(key)));
    QFile::remove(Simulation::statePath("automation", "com.apple.mail"));
}

QStringList idsOf(const MacSystemService &service)
{
    QStringList ids;
    for (const MailMessage &m : service.mailMessages())
        ids.append(m.id());
    return ids;
}

// Null if the id is not listed. The pointer leads to the service's own record, so use it before
// the next scan or deletion changes the list.
const MailMessage *find(const MacSystemService &service, const QString &id)
{
    for (const MailMessage &m : service.mailMessages()) {
        if (m.id() == id)
            return &m;
    }
    return nullptr;
}

// Every message file of the store, by its path below the store.
QStringList storeFiles()
{
    // The pattern takes in partial files too, as 9201.partial.emlx also ends in .emlx. Sorted
    // because the directory iterator promises no order and the lists are compared whole.
    QStringList files;
    QDirIterator it(store, {QStringLiteral("*.emlx")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next().mid(store.size()));
    files.sort();
    return files;
}

// A message of `size` bytes as Mail stores it, its texts as RFC 2047 words, the middle a hole.
void writeMessage(const QString &path, qint64 size, const QString &sender, const QString &subject)
{
    // Base64 carries tabs, line breaks and control characters through a header that could not hold
    // them raw.
    const auto word = [](const QString &text) { return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?="; };
    const QByteArray message = "From: " + word(sender) + "\r\nSubject: " + word(subject)
                               + "\r\nDate: Sat, 14 Dec 2024 12:00:00 +0000\r\n\r\nText\r\n";
    // The first line gives the message's length in bytes, not counting that line itself. The
    // property list follows right after those bytes.
    const QByteArray head = QByteArray::number(size) + '\n' + message;
    // The time received, as Unix seconds, is the same moment as the Date header above: 14 December
    // 2024, 12:00 UTC.
    const QByteArray tail = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>date-received</key>\n\t<integer>1734177600</integer>\n</dict>\n</plist>\n";
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Growing the file makes the middle without writing it. With a size of 5000001 the first line
    // takes 8 bytes, so the message ends at byte 5000009 and the property list starts there. The
    // size must not be below the length of the written text, or resize() would cut the message.
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size()
        || !file.resize(head.indexOf('\n') + 1 + size) || !file.seek(file.size()) || file.write(tail) != tail.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Counts how often the text occurs in the whole log, so events of earlier tests on the same sample
// are included.
int events(const QByteArray &line) { return int(TestFiles::readFile(Simulation::eventsPath()).count(line)); }

// The nine rows of the sample at the default floor, in listed order. The comparisons check the
// order as well.
const QStringList everything{"inbox|1001", "inbox|1003", "inbox|1002", "inbox|1004", "inbox|1008",
                             "sent|2001",  "inbox|1006", "inbox|1005", "sent|2002"};

} // namespace

class MailSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Cleared before as well as after each test, so a state left by a run that was broken off
    // cannot disturb the next one.
    void init() { clearStates(); }
    void cleanup() { clearStates(); }

    // Mail is not running: the first script starts it, after its launch delay, once.
    void firstScanStartsMail()
    {
        // Counts on Mail not having been started yet. Qt Test calls the slots in the order they
        // are declared, so this one has to stay first.
        MacSystemService service(nullptr);
        setState("mail", "launch-delay", "1");
        QElapsedTimer timer;
        timer.start();
        finish(service.scanMail());
        // A lower bound only: the scan cannot end before the launch delay of one second is over,
        // but may take longer on a busy machine.
        QVERIFY(timer.elapsed() >= 1000);
        QVERIFY2(!service.message(), qPrintable(service.message().value_or("")));
        QCOMPARE(events("\tapp\tstarted\tcom.apple.mail\n"), 1);
        QCOMPARE(idsOf(service), everything);
        QCOMPARE(service.junkCount(), 12);
        QCOMPARE(service.mailTrashCount(), 4);
        QVERIFY(service.mailFolderSize().value_or(0) > 0);
        QVERIFY(!service.mailFolderLocked());

        // The texts as Mail gives them, the forging subject one row with its subject whole.
        const MailMessage *forged = find(service, "inbox|1006");
        QVERIFY(forged);
        QCOMPARE(forged->subject(),
                 QStringLiteral("Rechnung\tDezember\nM\tinbox\t9001\t99000000\t0\tBank\tÜberweisung"));
        QCOMPARE(find(service, "inbox|1001")->sender(), QStringLiteral("Jörg Müller <joerg@example.org>"));
        QCOMPARE(find(service, "inbox|1001")->size, 31000000);
        QCOMPARE(find(service, "inbox|1004")->subject(), QString());
        // The date is optional, and a message without one is still listed.
        QVERIFY(!find(service, "inbox|1005")->date);
        // Received 2024-12-11 12:00 UTC, dated from the moment of reading: off by the run's length.
        const QDateTime received(QDate(2024, 12, 11), QTime(12, 0), Qt::UTC);
        QVERIFY(qAbs(find(service, "inbox|1001")->date->secsTo(received)) < 60);

        finish(service.scanMail());
        // The count is still one after a second scan, so a running Mail is used as it is.
        QCOMPARE(events("\tapp\tstarted\tcom.apple.mail\n"), 1);

        // A lower floor lists the three small ones too, and never 40 kB.
        service.setMailMinimumMB(2);
        finish(service.scanMail());
        // Thirteen rows: the nine from before and four that the lower floor lets in.
        QCOMPARE(service.mailMessages().size(), everything.size() + 4);
    }

    void failures_data()
    {
        // The first three columns are passed to setState(). In the listed column the single entry
        // kept is a marker, not an id, and stands for a list that did not change.
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message"); // how the text begins; empty: none
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QVariant>("junk");

        QTest::newRow("automation refused (-1743)")
            << "automation"
            << "com.apple.mail"
            << "denied"
            << "Clearnook darf Mail noch nicht steuern." << QStringList{"kept"} << QVariant(12);
        QTest::newRow("timed out (-1712)") << "mail"
                                           << "timeout"
                                           << "all"
                                           << "Mail hat zu lange gebraucht." << QStringList{"kept"} << QVariant(12);
        // One box that times out fails the scan as a whole, so the earlier list stays. A box that
        // merely cannot be read, as in the last two rows, is passed over without a message.
        QTest::newRow("the inbox times out") << "mail"
                                             << "timeout"
                                             << "inbox"
                                             << "Mail hat zu lange gebraucht." << QStringList{"kept"} << QVariant(12);
        // Here Mail does not give up by itself; the run has to be ended by the shortened time
        // limit that failures() sets.
        QTest::newRow("hangs past the time limit")
            << "mail"
            << "hang"
            << "all"
            << "Mail hat zu lange gebraucht." << QStringList{"kept"} << QVariant(12);
        // The count becomes 0 instead of keeping 12, since the scan itself succeeded.
        QTest::newRow("junk unreadable") << "mail"
                                         << "unreadable"
                                         << "junk"
                                         << "" << everything << QVariant(0);
        // The result is the full list without its two sent messages; the order of the others does
        // not change.
        QTest::newRow("sent unreadable") << "mail"
                                         << "unreadable"
                                         << "sent"
                                         << "" << QStringList{"inbox|1001", "inbox|1003", "inbox|1002", "inbox|1004",
                                                              "inbox|1008", "inbox|1006", "inbox|1005"}
                                         << QVariant(12);
    }

    // Each failure after a good scan: its text, the list as told.
    void failures()
    {
        QFETCH(QString, facility);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QStringList, listed);
        QFETCH(QVariant, junk);

        // The good scan comes first so that there is something to keep. Without it, a service that
        // cleared its list on failure could not be told from one that had none.
        MacSystemService service(nullptr);
        finish(service.scanMail());
        QCOMPARE(idsOf(service), everything);
        const double limit = MailBridge::timeLimit;
        // The hanging run is ended; the runs that answer get room to start on a busy machine.
        MailBridge::timeLimit = TestTime::scaled(2000) / 1000.0;
        setState(facility, key, value);
        finish(service.scanMail());
        MailBridge::timeLimit = limit;
        const QString text = service.message().value_or("");
        // An empty expectation means that no message may appear at all. It needs its own branch,
        // because startsWith() with an empty text is true for any message.
        QVERIFY2(message.isEmpty() ? text.isEmpty() : text.startsWith(message), qPrintable(text));
        QCOMPARE(idsOf(service), listed == QStringList{"kept"} ? everything : listed);
        QCOMPARE(service.junkCount(), junk.toInt());
        // A failed scan must also end the busy state, and it does not take back that an earlier
        // scan was done.
        QVERIFY(service.hasScannedMail() && !service.isScanningMail());
    }

    // Ticked messages go to the trash of their account and nothing else moves; a failing sent
    // run still drops what the inbox run moved; a message Mail keeps stays listed and is counted.
    void deletions()
    {
        MacSystemService service(nullptr);
        finish(service.scanMail());
        // The later checks add to this number. Should the count be missing, -100 makes the sums
        // fail instead of passing by chance.
        const int trash = service.mailTrashCount().value_or(-100);
        // The ids must be listed at this moment, as the result of find() is used without a check.
        // Ids that an earlier step deleted cannot be picked again.
        auto pick = [&](const QStringList &ids) {
            QList<MailMessage> out;
            for (const QString &id : ids)
                out.append(*find(service, id));
            return out;
        };

        // One message from each of the two accounts, so the checks show that each goes to the
        // trash of its own account and not to a common one.
        finish(service.deleteMails(pick({"inbox|1008", "sent|2001"})));
        QVERIFY(!service.message());
        QVERIFY(QFile::exists(gmail + "/Deleted Messages.mbox/Messages/1008.emlx"));
        QVERIFY(QFile::exists(icloud + "/Deleted Messages.mbox/Messages/2001.emlx"));
        // Moved, not copied.
        QVERIFY(!QFile::exists(gmail + "/INBOX.mbox/Messages/1008.emlx"));
        QCOMPARE(service.mailTrashCount(), trash + 2);
        QVERIFY(!find(service, "inbox|1008") && !find(service, "sent|2001"));
        QVERIFY(QFile::exists(icloud + "/INBOX.mbox/Messages/1001.emlx"));

        // The inbox run comes first and succeeds, then the sent run times out. So 1004 leaves the
        // list and the trash grows by one to trash + 3, while 2002 stays.
        setState("mail", "timeout", "sent");
        finish(service.deleteMails(pick({"inbox|1004", "sent|2002"})));
        QVERIFY(service.message().value_or("").startsWith("Mail hat zu lange gebraucht."));
        QVERIFY(!find(service, "inbox|1004"));
        QVERIFY(find(service, "sent|2002"));
        QCOMPARE(service.mailTrashCount(), trash + 3);
        // Each step starts with Mail working and no message; otherwise the next check could read
        // the text of the step before.
        clearStates();
        service.setMessage(std::nullopt);

        // The value is the id of the message that Mail will not move. Its neighbour 1002 in the
        // same run must still go, which brings the trash to trash + 4.
        setState("mail", "undeletable", "1003");
        finish(service.deleteMails(pick({"inbox|1003", "inbox|1002"})));
        QCOMPARE(service.message().value_or(""),
                 QStringLiteral("1 E-Mail konnte nicht in den Papierkorb von Mail gelegt werden."));
        QVERIFY(find(service, "inbox|1003"));
        QVERIFY(!find(service, "inbox|1002"));
        QCOMPARE(service.mailTrashCount(), trash + 4);
        clearStates();

        // Junk: the twelve the scan counted. A message a rule moved there since stays and is not
        // counted; one Mail refuses is told and still counted.
        QCOMPARE(service.junkCount(), 12);
        // Done behind the service's back, after its scan. Junk.mbox now holds thirteen messages,
        // but the service knows the ids of twelve and must ask for no others.
        QVERIFY(QFile::rename(gmail + "/INBOX.mbox/Messages/1005.emlx", gmail + "/Junk.mbox/Messages/1005.emlx"));
        setState("mail", "undeletable", "3005");
        finish(service.deleteJunk());
        QCOMPARE(service.message().value_or(""),
                 QStringLiteral("1 E-Mail konnte nicht in den Papierkorb von Mail gelegt werden."));
        // Of the twelve, 3005 is refused and eleven move: 12 - 11 = 1 stays counted and the trash
        // goes from trash + 4 to trash + 15.
        QCOMPARE(service.junkCount(), 1);
        QCOMPARE(service.mailTrashCount(), trash + 15);
        // The folders on disk confirm the counts: the late arrival is left in one account, the
        // refused message in the other.
        QCOMPARE(QDir(gmail + "/Junk.mbox/Messages").entryList(QDir::Files), QStringList{"1005.emlx"});
        QCOMPARE(QDir(icloud + "/Junk.mbox/Messages").entryList(QDir::Files), QStringList{"3005.emlx"});
        QVERIFY(QFile::exists(gmail + "/Deleted Messages.mbox/Messages/3002.emlx"));
        QVERIFY(!QFile::exists(gmail + "/Deleted Messages.mbox/Messages/1005.emlx"));
        clearStates();
        service.setMessage(std::nullopt);

        // Scanned again, both are counted and go.
        finish(service.scanMail());
        // The two left over, 1005 and 3005. With both gone the trash reaches trash + 17.
        QCOMPARE(service.junkCount(), 2);
        finish(service.deleteJunk());
        QVERIFY2(!service.message(), qPrintable(service.message().value_or("")));
        QCOMPARE(service.junkCount(), 0);
        QCOMPARE(service.mailTrashCount(), trash + 17);
        QCOMPARE(QDir(icloud + "/Junk.mbox/Messages").entryList(QDir::Files).size(), 0);
        QCOMPARE(QDir(gmail + "/Junk.mbox/Messages").entryList(QDir::Files).size(), 0);
        // Until here the service added up the trash by itself. This scan asks Mail again, and the
        // same number shows that the sum was right.
        finish(service.scanMail());
        QCOMPARE(service.junkCount(), 0);
        QCOMPARE(service.mailTrashCount(), trash + 17);
    }

    // Senders and subjects that could break a line or a field come back as Mail gives them, one
    // row each; deleting two of them moves those two files and nothing else.
    void hostileTexts()
    {
        // An account of its own, so the check of the moved files can name them apart from the
        // sample's messages.
        const QString account = store + QStringLiteral("/ZZ-HOSTILE/INBOX.mbox/Messages/");
        // The first two imitate the scan's own lines: a second M row for the real id 1001, and J
        // and T lines that would set the counts to 0. The others try what an escaping scheme could
        // mix up: real breaks against a written backslash and n, a backslash at the end, Unicode
        // separators, a very long subject, and empty texts.
        const QList<std::pair<QString, QString>> texts{
            {"Tab\tin the name <t@example.org>", "Rechnung\tDezember\nM\tinbox\t1001\t99000000\t0\tBank\tX"},
            {"Zeilen\r\nbruch", "\nJ\t0\nT\t0"},
            {"Backslash \\t and \\", "ends in a backslash \\"},
            {QString::fromUtf8("Trenner\u2028und \u202Erechts\u202C"), QString(10240, u'ü')},
            {"", ""},
            {"\\n", "\\\\n\r"},
        };
        // Just above the default floor of 5 MB. Adding the index gives each message its own size,
        // so a row that took another message's fields would be noticed.
        const qint64 size = 5000001;
        for (qsizetype i = 0; i < texts.size(); ++i)
            writeMessage(account + QString::number(9101 + i) + ".emlx", size + i, texts[i].first, texts[i].second);

        MacSystemService service(nullptr);
        finish(service.scanMail());
        QVERIFY2(!service.message(), qPrintable(service.message().value_or("")));
        // Still twelve, so the J line inside the second subject was not read as a count.
        QCOMPARE(service.junkCount(), 12);
        // Nine from the sample and six new ones: a text that broke a line would add or lose a row.
        QCOMPARE(service.mailMessages().size(), everything.size() + texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const MailMessage *found = find(service, "inbox|" + QString::number(9101 + i));
            QVERIFY2(found, qPrintable(QString::number(i)));
            QCOMPARE(found->sender(), texts[i].first);
            QCOMPARE(found->subject(), texts[i].second);
            QCOMPARE(found->size, size + i);
        }

        // Comparing all paths of the store before and after finds any file that moved besides the
        // two, in whichever account.
        const QStringList before = storeFiles();
        finish(service.deleteMails(
            {*find(service, QStringLiteral("inbox|9101")), *find(service, QStringLiteral("inbox|9102"))}));
        QVERIFY2(!service.message(), qPrintable(service.message().value_or("")));
        QStringList expected = before;
        expected.removeOne(QStringLiteral("/ZZ-HOSTILE/INBOX.mbox/Messages/9101.emlx"));
        expected.removeOne(QStringLiteral("/ZZ-HOSTILE/INBOX.mbox/Messages/9102.emlx"));
        expected << QStringLiteral("/ZZ-HOSTILE/Deleted Messages.mbox/Messages/9101.emlx")
                 << QStringLiteral("/ZZ-HOSTILE/Deleted Messages.mbox/Messages/9102.emlx");
        expected.sort();
        QCOMPARE(storeFiles(), expected);
        // The subject of the deleted 9101 names this id, and the real message must not go with it.
        QVERIFY(find(service, QStringLiteral("inbox|1001")));
        // The 4 of the untouched sample and the 2 moved here, so the test needs a store whose
        // trash no other test has filled.
        QCOMPARE(service.mailTrashCount(), 6);
    }

    // A message whose attachment Mail keeps apart ("123.partial.emlx", its part saying the length
    // it had): listed at its whole size and its date received, and moved to the trash with its
    // attachment. A partial file beside the whole message of its id is the same message, listed
    // once. Its subject in words of two charsets (ISO-8859-15 and ISO-2022-JP) reads as Mail shows it.
    void partialMessages()
    {
        const QString box = store + QStringLiteral("/ZZ-PARTIAL/INBOX.mbox");
        // The subject is folded over several header lines. White space between two encoded words
        // does not belong to the text, so the words join without a gap. The attachment's part is
        // empty and carries its former length of 8000000 in a header.
        const QByteArray message = "From: Rita <rita@example.org>\r\nSubject:\r\n =?iso-8859-15?Q?=DCbersicht?=\r\n"
                                   "\t=?ISO-2022-JP?B?GyRCSnM5cD1xGyhC?=\r\n"
                                   "Date: Sat, 14 Dec 2024 12:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                   "Content-Type: text/plain\r\n\r\nAnbei.\r\n--b\r\n"
                                   "Content-Type: application/pdf; name=bericht.pdf\r\n"
                                   "Content-Transfer-Encoding: base64\r\n"
                                   "X-Apple-Content-Length: 8000000\r\n\r\n\r\n--b--\r\n";
        const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                 "\t<key>date-received</key>\n\t<integer>1734177600</integer>\n</dict>\n</plist>\n";
        QVERIFY(QDir().mkpath(box + "/Messages") && QDir().mkpath(box + "/Attachments/9201/2"));
        // Written by hand, since writeMessage() would fill the message up to its size; here the
        // first line gives the true length of the short text.
        QVERIFY(TestFiles::writeFile(box + "/Messages/9201.partial.emlx",
                                     QByteArray::number(message.size()) + '\n' + message + plist));
        // Smaller than the 8000000 in the part's header, so that the size check below can tell
        // which of the two was used.
        QVERIFY(TestFiles::writeFile(box + "/Attachments/9201/2/bericht.pdf", QByteArray(6000000, 'p')));
        writeMessage(box + "/Messages/9202.emlx", 7000000, "Tom", "Ganz");
        // A valid partial file: its text is exactly the 10 bytes that its first line states.
        QVERIFY(TestFiles::writeFile(box + "/Messages/9202.partial.emlx", "10\nFrom: Tom\n"));

        MacSystemService service(nullptr);
        finish(service.scanMail());
        QVERIFY2(!service.message(), qPrintable(service.message().value_or("")));
        const MailMessage *partial = find(service, "inbox|9201");
        QVERIFY(partial);
        // The stored text plus the length from the header, not the 6000000 bytes of the file
        // beside it.
        QCOMPARE(partial->size, message.size() + 8000000);
        QCOMPARE(partial->subject(), QString::fromUtf8("Übersicht報告書"));
        // The scan gives the age against its start, in whole seconds.
        QVERIFY(partial->date);
        // The date is worked back from an age in whole seconds, so rounding may shift it a little;
        // two seconds are allowed.
        QVERIFY(qAbs(partial->date->secsTo(QDateTime::fromSecsSinceEpoch(1734177600, Qt::UTC))) <= 2);
        QCOMPARE(idsOf(service).count("inbox|9202"), 1);
        // The whole file wins over the partial one, which would have given a size of 10 and fallen
        // below the floor.
        QCOMPARE(find(service, "inbox|9202")->size, 7000000);

        const int trash = service.mailTrashCount().value_or(-100);
        // The record is passed as a copy. The deletion changes the list, so the pointer is not
        // used after this call.
        finish(service.deleteMails({*partial}));
        QVERIFY2(!service.message(), qPrintable(service.message().value_or("")));
        const QString deleted = store + QStringLiteral("/ZZ-PARTIAL/Deleted Messages.mbox");
        QVERIFY(QFile::exists(deleted + "/Messages/9201.partial.emlx"));
        QVERIFY(QFile::exists(deleted + "/Attachments/9201/2/bericht.pdf"));
        // The attachment folder must leave the inbox together with the message, or it would stay
        // behind with no message to own it.
        QVERIFY(!QFile::exists(box + "/Messages/9201.partial.emlx") && !QFile::exists(box + "/Attachments/9201"));
        QVERIFY(!find(service, "inbox|9201"));
        QCOMPARE(service.mailTrashCount(), trash + 1);
    }

    // Without Mail.app the scripts do not compile.
    void noMail()
    {
        // Counts on a sample without Mail.app. The script then fails while it is compiled, before
        // any mailbox is read.
        MacSystemService service(nullptr);
        finish(service.scanMail());
        const QString text = service.message().value_or("");
        // Only the start and the end are compared, as the position in the script that stands
        // before the error text changes whenever the script is edited.
        QVERIFY2(text.startsWith("Mail hat nicht geantwortet. Ist Mail eingerichtet? (")
                     && text.endsWith(": syntax error: Expected end of line but found identifier. (-2741))"),
                 qPrintable(text));
        // Unset and not zero: a scan that failed knows nothing about the junk.
        QVERIFY(!service.junkCount());
    }
};

// As in the other test, the scans and deletions wait on an event loop, which this main() provides
// without a GUI.
QTEST_GUILESS_MAIN(MailSimTest)
#include "MailSimTest.moc"
