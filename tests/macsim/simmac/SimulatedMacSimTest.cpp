// The simulated Mac's facts that the engines rely on (macsim/README.md, "What the engines rely
// on"). Runs inside a sample Mac; each CTest test picks its functions by name.

#include "Accessibility.h"
#include "CodeCheck.h"
#include "CodeSigning.h"
#include "FileManager.h"
#include "ImportantAvailableCapacity.h"
#include "Locale.h"
#include "LoginItems.h"
#include "MacsimTool.h"
#include "PropertyList.h"
#include "RunningApplications.h"
#include "Shell.h"
#include "Simulation.h"
#include "StorageInfo.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QString notesId = QStringLiteral("com.apple.Notes");

using TestFiles::readFile;
using TestFiles::writeFile;

// The log's present length, taken before an action so that eventsSince() and hasEvent() look only
// at what was appended afterwards. A new QFileInfo each time avoids a cached size.
qint64 eventsSize() { return QFileInfo(Simulation::eventsPath()).size(); }

// A newline at the end of the log yields one empty last element, so the list is longer than the
// number of events.
QList<QByteArray> eventsSince(qint64 offset) { return readFile(Simulation::eventsPath()).mid(offset).split('\n'); }

// Compares line ends because what stands before the tail, such as the time, differs from run to
// run. Callers start the tail with a tab so that its first field matches whole:
// "\tapp\tquit\tcom.apple.Notes".
bool hasEvent(qint64 offset, const QByteArray &tail)
{
    for (const QByteArray &line : eventsSince(offset)) {
        if (line.endsWith(tail))
            return true;
    }
    return false;
}

// Gives nothing for no match and also for several, so a test never acts on an arbitrary one of two
// processes with the same identifier.
std::optional<RunningApplication> running(const QString &identifier)
{
    const auto apps = RunningApplications::withBundleIdentifier(identifier);
    return apps.size() == 1 ? std::optional(apps.first()) : std::nullopt;
}

} // namespace

// The functions act on one Mac's files, processes and environment, and what one leaves behind is
// seen by those that run after it in the same Mac. Hence most remove the steering state they wrote
// or put back what they moved, and clear old state before they rely on its absence.
class SimulatedMacSimTest : public QObject
{
    Q_OBJECT

private slots:
    // A failure here keeps Qt Test from running the other functions, which trash applications,
    // rename preferences and write state. Outside the simulated Mac they would do that to the
    // host.
    void initTestCase() { QVERIFY(macsim::insideSimulatedMac()); }

    // anna is an administrator, as a Mac's first user: she may move applications out of
    // /Applications, and root's bundles stay root's.
    void annaIsAnAdministrator()
    {
        // A size of 0 asks only for the number of groups; the second call fills the list and must
        // report the same number.
        QList<gid_t> groups(::getgroups(0, nullptr));
        QCOMPARE(::getgroups(int(groups.size()), groups.data()), int(groups.size()));
        QVERIFY(groups.contains(gid_t(80)));
        // The process's own groups and the group database are separate sources: the kernel decides
        // by the first, while programs that look up administrators by name read the second.
        const group *admin = ::getgrgid(80);
        QVERIFY(admin && admin->gr_name == QByteArray("admin"));
        QStringList members;
        // The member list ends with a null pointer.
        for (char **member = admin->gr_mem; member && *member; ++member)
            members.append(QString::fromUtf8(*member));
        QVERIFY2(members.contains(QStringLiteral("anna")), qPrintable(members.join(',')));

        struct stat applications {};
        QCOMPARE(::lstat("/Applications", &applications), 0);
        QCOMPARE(applications.st_uid, uid_t(0));
        QCOMPARE(applications.st_gid, gid_t(80));
        // The mask drops the file type but keeps the sticky bit, which would stop anna from moving
        // entries she does not own. The group's write bit is what lets an administrator change the
        // folder.
        QCOMPARE(applications.st_mode & 07777, mode_t(0775));

        // Tidbit was dragged in by anna: she moves it to the Trash.
        QVERIFY(FileManager::trashItem(QStringLiteral("/Applications/Tidbit.app")));
        QVERIFY(!TestFiles::exists(QStringLiteral("/Applications/Tidbit.app")));
        QVERIFY(QFileInfo(QStringLiteral("/Users/anna/.Trash/Tidbit.app/Contents/Info.plist")).isFile());
        // Notes is root's: moving a folder to another parent needs the right to write it.
        struct stat notes {};
        QCOMPARE(::lstat("/Applications/Notes.app", &notes), 0);
        QCOMPARE(notes.st_uid, uid_t(0));
        // Group write on /Applications is not enough here, unlike for Tidbit, and the refused move
        // must leave the bundle whole where it was.
        QVERIFY(!FileManager::trashItem(QStringLiteral("/Applications/Notes.app")));
        QVERIFY(QFileInfo(QStringLiteral("/Applications/Notes.app/Contents/Info.plist")).isFile());
    }

    // The installed program carries the sample Developer ID's signature, made on the host.
    void theInstalledProgramIsSigned()
    {
        const QString app = QStringLiteral("/Applications/Clearnook.app");
        std::optional<CodeSigning::StaticCode> code;
        // QCOMPARE leaves the function on failure, so code and requirement hold values by the time
        // checkValidity() dereferences them.
        QCOMPARE(CodeSigning::createStaticCode(app, code), CodeSigning::errSecSuccess);
        std::optional<CodeSigning::Requirement> requirement;
        QCOMPARE(CodeSigning::createRequirement(
                     QStringLiteral("anchor apple generic and identifier \"de.clearnook.Clearnook\" and "
                                    "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and "
                                    "certificate leaf[subject.OU] = \"CN8K4L2Q7X\""),
                     requirement),
                 CodeSigning::errSecSuccess);
        // Passing the requirement makes this check two things: that the signature fits the
        // bundle's contents, and that the signer and identifier are the ones named. An intact
        // bundle signed by somebody else would fail.
        QCOMPARE(CodeSigning::checkValidity(*code, CodeSigning::kSecCSStrictValidate, &*requirement),
                 CodeSigning::errSecSuccess);
        // The program's own reading of the same signature must reach the same signer, reduced to a
        // kind and a name.
        QCOMPARE(CodeCheck::signer(app), Signer(Signer::Kind::Developer, QStringLiteral("Clearnook")));
    }

    // The program and the stand-ins share one implementation of the state files and the
    // events log.
    void stateFilesHaveOneImplementation()
    {
        QCOMPARE(Simulation::statePath(QStringLiteral("volume"), QStringLiteral("important-available")),
                 QStringLiteral("/private/var/macsim/state/volume/important-available"));
        QCOMPARE(Simulation::statePath(QStringLiteral("volume"), QStringLiteral("important-available")).toStdString(),
                 macsim::statePath("volume", "important-available"));
        QCOMPARE(Simulation::eventsPath(), QStringLiteral("/private/var/macsim/events.log"));

        // The same names are refused by both.
        for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")}) {
            // "." and ".." would name directories and "a/b" a file one level deeper, so neither
            // part of a state's path may be one of these. Refusal shows differently by call: no
            // value from state(), an empty path from statePath(), an error text from setState().
            QVERIFY(!Simulation::state(bad, QStringLiteral("x")));
            QVERIFY(!Simulation::state(QStringLiteral("appearance"), bad));
            QVERIFY(Simulation::statePath(bad, QStringLiteral("x")).isEmpty());
            QVERIFY(!Simulation::setState(QStringLiteral("appearance"), bad, QStringLiteral("x")).isEmpty());
        }

        // Written by the program, read by a stand-in's code, and the other way round.
        QCOMPARE(Simulation::setState(QStringLiteral("simmac"), QStringLiteral("probe"), QStringLiteral(" text ")),
                 QString());
        // Reading trims white space at both ends, so " text " comes back as "text", and below
        // "\tother\n\n" as "other". A file written by hand with a final newline therefore works.
        QCOMPARE(macsim::state("simmac", "probe"), std::optional<std::string>("text"));
        QVERIFY(writeFile(QStringLiteral("/private/var/macsim/state/simmac/probe"), "\tother\n\n"));
        QCOMPARE(Simulation::state(QStringLiteral("simmac"), QStringLiteral("probe")), QStringLiteral("other"));
        // The folder that setState() made is writable for everyone, so processes of different
        // users can add and replace states in it. Masking leaves the other permission bits open.
        QCOMPARE(QFileInfo(QStringLiteral("/private/var/macsim/state/simmac")).permissions() & QFileDevice::WriteOther,
                 QFileDevice::WriteOther);

        // One line form in the log, whoever writes it.
        const qint64 offset = eventsSize();
        // The tab inside the argument must reach the log as a backslash and a t; a raw tab would
        // split one argument into two fields.
        Simulation::appendEvent(QStringLiteral("simmac"), QStringLiteral("program"), {QStringLiteral("a\tb")});
        QVERIFY(macsim::appendEvent("simmac", "tool", {"a\tb"}));
        const QList<QByteArray> lines = eventsSince(offset);
        // A lower bound, since the split also yields the empty element after the last newline.
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines.at(0).endsWith("\tsimmac\tprogram\ta\\tb"), lines.at(0).constData());
        QVERIFY2(lines.at(1).endsWith("\tsimmac\ttool\ta\\tb"), lines.at(1).constData());
        // With the time fixed at 5 whole lines can be compared. The argument ends in a backslash,
        // the escape character itself, which both sides have to write alike.
        QCOMPARE(Simulation::eventLine(5, QStringLiteral("s"), QStringLiteral("a"), {QStringLiteral("x\\")}),
                 QByteArray::fromStdString(macsim::formatEvent(5, "s", "a", {"x\\"})));
    }

    void importantAvailableCapacityComesFromItsInterface()
    {
        const QString path = QStringLiteral("/private/var/macsim/state/volume/important-available");
        // The result is ignored because the file need not exist; the next check needs it gone.
        QFile::remove(path);
        QVERIFY(!importantAvailableCapacity());
        // Without the state the capacity is unknown, yet StorageInfo must still deliver figures
        // from its other source.
        const StorageInfo plain = StorageInfo::current();
        QVERIFY(plain.total > 0);

        QCOMPARE(Simulation::setState(QStringLiteral("volume"), QStringLiteral("important-available"),
                                      QStringLiteral("123456789")),
                 QString());
        QCOMPARE(importantAvailableCapacity(), std::optional<qint64>(123456789));
        // Once the state gives a number, it takes the place of the available space StorageInfo
        // reports.
        QCOMPARE(StorageInfo::current().available, qint64(123456789));

        QVERIFY(writeFile(path, "not a number\n"));
        // Text that is no number counts as no answer, not as 0 bytes, which would look like a full
        // disk.
        QVERIFY(!importantAvailableCapacity());
        QVERIFY(QFile::remove(path));
    }

    void loginItemsAndAccessibilityAreStateFiles()
    {
        // A login item without a state file counts as not enabled, so the test starts from that.
        QFile::remove(QStringLiteral("/private/var/macsim/state/login-items/de.clearnook.Clearnook"));
        QVERIFY(!LoginItems::isEnabled());
        const qint64 offset = eventsSize();
        QCOMPARE(LoginItems::registerMainApp(), QString());
        QVERIFY(LoginItems::isEnabled());
        QCOMPARE(macsim::state("login-items", "de.clearnook.Clearnook"), std::optional<std::string>("enabled"));
        QVERIFY(hasEvent(offset, "\tlogin-items\tregister\tde.clearnook.Clearnook"));
        QCOMPARE(LoginItems::unregisterMainApp(), QString());
        // Unregistering rewrites the state and leaves the file in place, so isEnabled() has to go
        // by the text and not by the file's existence.
        QCOMPARE(macsim::state("login-items", "de.clearnook.Clearnook"), std::optional<std::string>("not registered"));

        // While this file exists, registering fails with its trimmed text as the error. The item
        // was unregistered just before, so isEnabled() staying false shows that the refused call
        // changed nothing.
        QVERIFY(writeFile(QStringLiteral("/private/var/macsim/state/login-items/refuse"), "Operation not permitted\n"));
        QCOMPARE(LoginItems::registerMainApp(), QStringLiteral("Operation not permitted"));
        QVERIFY(!LoginItems::isEnabled());
        QVERIFY(QFile::remove(QStringLiteral("/private/var/macsim/state/login-items/refuse")));

        const qint64 before = eventsSize();
        // No trusted state means no permission, and asking with the prompt leaves an event in
        // place of a dialog.
        QVERIFY(!Accessibility::isTrustedWithPrompt());
        QVERIFY(hasEvent(before, "\taccessibility\tprompt"));
        QCOMPARE(
            Simulation::setState(QStringLiteral("accessibility"), QStringLiteral("trusted"), QStringLiteral("yes")),
            QString());
        QVERIFY(Accessibility::isTrusted());
        QVERIFY(QFile::remove(Simulation::statePath(QStringLiteral("accessibility"), QStringLiteral("trusted"))));
    }

    // quit/<bundle id> steers how an application answers a quit request.
    void quitRefusedSendsNothing()
    {
        std::optional<RunningApplication> notes;
        // The application may still be starting, so the lookup is repeated for up to 10 seconds;
        // each try looks afresh.
        QTRY_VERIFY_WITH_TIMEOUT((notes = running(notesId)).has_value(), 10000);
        QCOMPARE(Simulation::setState(QStringLiteral("quit"), notesId, QStringLiteral("refused")), QString());
        const qint64 offset = eventsSize();
        // A false result means that the request was not sent. The pause after it gives a request
        // sent by mistake time to end the application or reach the log.
        QVERIFY(!RunningApplications::terminate(*notes));
        QTest::qWait(500);
        QVERIFY(!RunningApplications::isTerminated(*notes));
        QVERIFY(!hasEvent(offset, "\tapp\tquit\tcom.apple.Notes"));

        // ignore: the request is sent, and the application keeps running.
        QCOMPARE(Simulation::setState(QStringLiteral("quit"), notesId, QStringLiteral("ignore")), QString());
        // True says only that the request went out; whether the application ends has to be asked
        // with isTerminated().
        QVERIFY(RunningApplications::terminate(*notes));
        QTest::qWait(700);
        QVERIFY(!RunningApplications::isTerminated(*notes));

        // delay N: it quits after N seconds.
        QCOMPARE(Simulation::setState(QStringLiteral("quit"), notesId, QStringLiteral("delay 1.5")), QString());
        // Started before the request, so the measured time includes the whole delay.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(RunningApplications::terminate(*notes));
        QTest::qWait(600);
        // At 600 ms the delay of 1.5 seconds is still running, so the application must be too.
        QVERIFY(!RunningApplications::isTerminated(*notes));
        QTRY_VERIFY_WITH_TIMEOUT(RunningApplications::isTerminated(*notes), 10000);
        // The bound lies 100 ms under the delay of 1500 ms, leaving room for timer inaccuracy
        // while still ruling out an immediate quit.
        QVERIFY(timer.elapsed() >= 1400);
        // Polled, because the end of the process and the line in the log are seen separately.
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(offset, "\tapp\tquit\tcom.apple.Notes"), 5000);
        // Left in place, the state would also delay the quit of a Notes started later.
        QVERIFY(QFile::remove(Simulation::statePath(QStringLiteral("quit"), notesId)));
    }

    // Gives one running process two requests: the first is answered by its Info.plist, the second
    // by a state written in between. The same process must obey both, so the answer cannot have
    // been settled at its start.
    void quitStateOverridesTheInfoPlist()
    {
        // A bundle of anna's whose Info.plist says to ignore SIGTERM.
        const QString bundle = QDir::homePath() + QStringLiteral("/Applications/Stubborn.app");
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
        QVERIFY(
            PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                    QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("test.stubborn")},
                                                {QStringLiteral("CFBundleExecutable"), QStringLiteral("Stubborn")},
                                                {QStringLiteral("MacsimTermination"), QStringLiteral("ignore")}},
                                    PropertyList::Format::Xml));
        const QString exe = bundle + QStringLiteral("/Contents/MacOS/Stubborn");
        // QFile::copy() does not overwrite, so a program left by an earlier run has to go first.
        QFile::remove(exe);
        // Notes's program serves under another name and identifier, which shows that its behaviour
        // follows the bundle it lies in. The copy keeps the permissions, among them the right to
        // execute.
        QVERIFY(QFile::copy(QStringLiteral("/Applications/Notes.app/Contents/MacOS/Notes"), exe));

        // Taken before the start; taken later, it could lie past the started event and the wait
        // for that event would time out.
        const qint64 offset = eventsSize();
        // As a child of the test, the process can be waited for and its exit code read. If a check
        // fails early, QProcess's destructor kills it.
        QProcess process;
        process.start(exe, {});
        QVERIFY(process.waitForStarted());
        std::optional<RunningApplication> app;
        QTRY_VERIFY_WITH_TIMEOUT((app = running(QStringLiteral("test.stubborn"))).has_value(), 10000);
        // Until it says it has started, the process may not yet hold its quit signal: a request
        // then would end it however its Info.plist answers.
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(offset, "\tapp\tstarted\ttest.stubborn"), 10000);

        // No state: the Info.plist's ignore.
        QVERIFY(RunningApplications::terminate(*app));
        // False here means that 700 ms passed without the process ending, which is the ignored
        // request.
        QVERIFY(!process.waitForFinished(700));
        // quit, read when the request comes: it quits.
        QCOMPARE(Simulation::setState(QStringLiteral("quit"), QStringLiteral("test.stubborn"), QStringLiteral("quit")),
                 QString());
        QVERIFY(RunningApplications::terminate(*app));
        QVERIFY(process.waitForFinished(10000));
        // Code 0 shows that the program ended in an orderly way after the request.
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QFile::remove(Simulation::statePath(QStringLiteral("quit"), QStringLiteral("test.stubborn"))));
    }

    // Mac file metadata lies in user.macsim.* attributes that the program reads inside, as anna.
    void macMetadataIsReadableInside_data()
    {
        // The column names must match those that the test function fetches, which runs once for
        // each row.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        const QString cloud = QStringLiteral("/Users/anna/Library/Mobile Documents/com~apple~CloudDocs");
        QTest::newRow("flags") << QStringLiteral("/System") << QByteArray("user.macsim.flags")
                               << QByteArray("restricted");
        // An attribute that exists with an empty value: lgetxattr() returns 0 for it, but -1 if it
        // is missing, so the size check tells the two apart.
        QTest::newRow("rootless, empty") << QStringLiteral("/System") << QByteArray("user.com.apple.rootless")
                                         << QByteArray("");
        // Dates are stored as decimal text, so they are compared as bytes like the other values.
        QTest::newRow("creation date") << QStringLiteral("/Users/anna") << QByteArray("user.macsim.creation-date")
                                       << QByteArray("1678269600");
        QTest::newRow("last-used date") << QStringLiteral("/Applications/Notes.app")
                                        << QByteArray("user.macsim.last-used-date") << QByteArray("1714471200");
        QTest::newRow("iCloud placeholder") << cloud + QStringLiteral("/Steuer 2023.pdf")
                                            << QByteArray("user.macsim.icloud") << QByteArray("not-downloaded");
        QTest::newRow("iCloud current") << cloud + QStringLiteral("/Reiseplan.txt") << QByteArray("user.macsim.icloud")
                                        << QByteArray("current");
    }

    void macMetadataIsReadableInside()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        char buffer[256];
        // Reads the attribute of the path itself, without following a symbolic link. A value
        // longer than the buffer would fail with ERANGE, which the next check reports.
        const ssize_t size = ::lgetxattr(QFile::encodeName(path).constData(), name.constData(), buffer, sizeof buffer);
        QVERIFY2(size >= 0, qPrintable(path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno))));
        // The attribute has no terminating zero, so the returned size sets where the value ends.
        QCOMPARE(QByteArray(buffer, int(size)), value);
    }

    // A Mac without a tool: the stand-in is left out and the host's file at that path is hidden.
    void aMissingToolCannotStart()
    {
        QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/bin/open")));
        const Shell::Result missing = Shell::runBlocking(QStringLiteral("/usr/bin/open"), {QStringLiteral("/Users")});
        // -1 stands for a program that could not be started, as opposed to an exit status of its
        // own; err then holds the reason.
        QCOMPARE(missing.status, -1);
        QVERIFY(!missing.err.isEmpty());
        // The other stand-ins are there.
        const Shell::Result present = Shell::runBlocking(QStringLiteral("/usr/bin/osascript"), {QStringLiteral("-x")});
        QCOMPARE(present.status, 1);
        QVERIFY2(present.err.contains(QStringLiteral("not understood by the macsim stand-in")),
                 qPrintable(present.err));
    }

    // The user's region.
    void regionComesFromTheGlobalPreferences()
    {
        const QString file = QDir::homePath() + QStringLiteral("/Library/Preferences/.GlobalPreferences.plist");
        const auto parsed = PropertyList::readFile(file);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error));
        QCOMPARE(PropertyList::string(parsed.value, QStringLiteral("AppleLocale")), QStringLiteral("de_DE"));
        // The region is the locale's territory, so de_DE gives DE.
        QCOMPARE(Locale::region(), QStringLiteral("DE"));

        // Without the preferences: LANG, which the sandbox sets to C.UTF-8 (no territory).
        const QString aside = file + QStringLiteral(".aside");
        // Renamed rather than deleted, so the user's real preferences can be put back below.
        QVERIFY(QFile::rename(file, aside));
        QCOMPARE(qgetenv("LANG"), QByteArray("C.UTF-8"));
        QVERIFY(!Locale::region());
        // The territory lies between the underscore and the dot, here AT. The changed result also
        // shows that region() reads its sources on each call and keeps no earlier answer.
        qputenv("LANG", "de_AT.UTF-8");
        QCOMPARE(Locale::region(), QStringLiteral("AT"));
        // LANG belongs to the whole process, so it is reset for whatever runs afterwards.
        qputenv("LANG", "C.UTF-8");
        QVERIFY(QFile::rename(aside, file));
        // With the file back, DE returns although LANG names no territory: the preferences are
        // read again.
        QCOMPARE(Locale::region(), QStringLiteral("DE"));
    }
};

// A main without a GUI, so no display is needed; its core application still provides the event
// loop that the timed waits use.
QTEST_GUILESS_MAIN(SimulatedMacSimTest)
#include "SimulatedMacSimTest.moc"
