// The privileged script runner inside a simulated Mac, run as anna (uid 501): the stand-in
// osascript runs its scripts as the sandbox's root when the password state says so.
#include "AdminScripts.h"
#include "ChangedAfterScan.h"
#include "Shell.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include <cerrno>
#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString stateFolder = QStringLiteral("/private/var/macsim/state/admin");
const QString work = QStringLiteral("/Library/Caches/de.clearnook.admin-test");
const QString prompt = QStringLiteral("Clearnook möchte Programmreste außerhalb deines Benutzerordners entfernen.");

void setState(const QString &key, const QByteArray &value)
{
    QVERIFY(QDir().mkpath(stateFolder));
    QFile file(stateFolder + QLatin1Char('/') + key);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(value + '\n'), value.size() + 1);
}

void clearState(const QString &key)
{
    QFile::remove(stateFolder + QLatin1Char('/') + key);
    QVERIFY(!QFile::exists(stateFolder + QLatin1Char('/') + key));
}

bool runAsAdmin(const QString &script) { return QCoro::waitFor(AdminScripts::runAsAdmin(script)); }

// The runner's own AppleScript with the shell script as item 1, for what the runner drops.
Shell::Result runnerOutcome(const QString &script, double timeout = 300)
{
    return QCoro::waitFor(Shell::osascript(AdminScripts::appleScript(), {script}, timeout));
}

QStringList adminEvents()
{
    QFile log(QStringLiteral("/private/var/macsim/events.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList events;
    for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (line.mid(tab + 1).startsWith(QLatin1String("osascript\tadmin\t")))
            events.append(line.mid(tab + 1));
    }
    return events;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString q(const QString &text) { return AdminScripts::quote(text); }

// Inode and digest of every entry below `folder` and of the folder itself: what a swapped-in
// entry of anna's must keep.
QMap<QString, QByteArray> fingerprint(const QString &folder)
{
    QMap<QString, QByteArray> prints;
    QStringList paths{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : std::as_const(paths)) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        QByteArray print = QByteArray::number(quint64(info.st_ino));
        if (S_ISREG(info.st_mode))
            print += ' ' + QCryptographicHash::hash(contents(path), QCryptographicHash::Sha256).toHex();
        prints.insert(path, print);
    }
    return prints;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Names in `folder` that the guarded lines' private folders would leave behind.
QStringList leftAside(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".clearnook.*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Owner and mode of the entry at `path` and of everything below it, by path inside it: what a
// refused item must have again wherever it is put back.
QMap<QString, QString> ownersAndModes(const QString &path)
{
    QMap<QString, QString> found;
    QStringList paths{path};
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString &entry : std::as_const(paths)) {
        struct stat info {};
        if (::lstat(QFile::encodeName(entry).constData(), &info) == 0)
            found.insert(entry.mid(path.size()),
                         QStringLiteral("%1:%2 %3").arg(info.st_uid).arg(info.st_gid).arg(info.st_mode & 07777, 0, 8));
    }
    return found;
}

// The record's folders that lie in `parent`: what a script left aside there.
QStringList recordedIn(const QString &parent)
{
    QStringList found;
    for (const QString &folder : AdminScripts::setAsideFolders()) {
        if (folder.startsWith(parent + QLatin1Char('/')))
            found << folder;
    }
    return found;
}

} // namespace

class AdminScriptsSimTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(::getuid(), uid_t(501));
        QCOMPARE(QDir::homePath(), QStringLiteral("/Users/anna"));
        // A folder that only root may write, made by the runner itself.
        setState(QStringLiteral("password"), "given");
        QVERIFY(runAsAdmin(QStringLiteral("mkdir -m 755 %1").arg(q(work))));
        QCOMPARE(QFileInfo(work).ownerId(), 0u);
    }

    void init()
    {
        clearState(QStringLiteral("password"));
        clearState(QStringLiteral("delay"));
        AdminScripts::timeLimit = 300;
        AdminScripts::afterAside.clear();
        AdminScripts::testStep = QStringLiteral("aside");
    }

    void givenPasswordRunsTheScriptAsRoot()
    {
        const QString owner = work + QStringLiteral("/owner");
        QFile byAnna(work + QStringLiteral("/by-anna"));
        QVERIFY(!byAnna.open(QIODevice::WriteOnly));

        setState(QStringLiteral("password"), "given");
        QVERIFY(runAsAdmin(QStringLiteral("id -u > %1").arg(q(owner))));
        QCOMPARE(QFileInfo(owner).ownerId(), 0u);
        QCOMPARE(contents(owner), QByteArray("0\n"));

        // What do shell script hands back: one trailing line end dropped, the others turned
        // into carriage returns; standard error of a successful script is dropped.
        const QString script = QStringLiteral("id -u; printf 'a\\n\\nb\\n'; echo hidden >&2");
        const Shell::Result result = runnerOutcome(script);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("0\ra\r\rb\n"));
        QCOMPARE(result.err, QString());
        // The log writes a backslash inside a field as two.
        QCOMPARE(adminEvents().last(),
                 QStringLiteral("osascript\tadmin\t%1\t%2")
                     .arg(QString(script).replace(QLatin1String("\\"), QLatin1String("\\\\")), prompt));
    }

    void quotedPathsReachTheScriptWhole()
    {
        setState(QStringLiteral("password"), "given");
        // The script runs in "/": an expansion would leave /canary behind.
        const QString canary = QStringLiteral("/canary");
        const QString sibling = work + QStringLiteral("/it");
        const QString odd = work + QStringLiteral("/it's \"odd\" $(touch canary) `touch canary`\n\t\\ ä*");
        QVERIFY(AdminScripts::isSafeAdminPath(odd));
        QVERIFY(runAsAdmin(QStringLiteral("touch -- %1 %2").arg(q(sibling), q(odd))));
        QVERIFY(QFileInfo::exists(odd));
        QVERIFY(runAsAdmin(QStringLiteral("rm -rf -- %1").arg(q(odd))));
        QVERIFY(!QFileInfo::exists(odd));
        QVERIFY(QFileInfo::exists(sibling));
        QVERIFY(!QFileInfo::exists(canary));
    }

    void passwordNotGivenRunsNothing_data()
    {
        QTest::addColumn<QByteArray>("state"); // null: no state file
        QTest::newRow("cancelled") << QByteArray("cancel");
        QTest::newRow("no state") << QByteArray();
        QTest::newRow("other word") << QByteArray("yes");
        QTest::newRow("case counts") << QByteArray("Given");
    }

    void passwordNotGivenRunsNothing()
    {
        QFETCH(QByteArray, state);
        if (!state.isNull())
            setState(QStringLiteral("password"), state);
        const QString marker = work + QStringLiteral("/not-given");
        const QString script = QStringLiteral("touch %1").arg(q(marker));
        const qsizetype before = adminEvents().size();
        QVERIFY(!runAsAdmin(script));

        const Shell::Result result = runnerOutcome(script);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, QString());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+:\\d+: execution error: User canceled\\. \\(-128\\)\n$"))
                     .match(result.err)
                     .hasMatch(),
                 qPrintable(result.err));
        QVERIFY(!QFileInfo::exists(marker));
        // A cancelled request is still a request.
        QCOMPARE(adminEvents().size(), before + 2);
    }

    void failingScriptGivesFalse_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("status 1, silent") << "exit 1"
                                          << "The command exited with a non-zero status. (1)";
        QTest::newRow("standard error is the message") << "echo out; echo 'no such thing' >&2; exit 3"
                                                       << "no such thing (3)";
        QTest::newRow("lines of standard error") << "echo one >&2; echo two >&2; exit 2"
                                                 << "one\rtwo (2)";
        QTest::newRow("the last line decides") << "true\nfalse"
                                               << "The command exited with a non-zero status. (1)";
    }

    void failingScriptGivesFalse()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        setState(QStringLiteral("password"), "given");
        QVERIFY(!runAsAdmin(script));
        const Shell::Result result = runnerOutcome(script);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, QString());
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^\\d+:\\d+: execution error: %1\n$").arg(QRegularExpression::escape(message)))
                     .match(result.err)
                     .hasMatch(),
                 qPrintable(result.err));
    }

    void timeLimitEndsTheRun()
    {
        setState(QStringLiteral("password"), "given");
        AdminScripts::timeLimit = 1;

        // The password dialog stays open past the limit: nothing runs.
        setState(QStringLiteral("delay"), "30");
        const QString late = work + QStringLiteral("/late");
        QVERIFY(!runAsAdmin(QStringLiteral("touch %1").arg(q(late))));
        QCOMPARE(runnerOutcome(QStringLiteral("touch %1").arg(q(late)), 1).status, 15);
        QVERIFY(!QFileInfo::exists(late));

        // The script itself runs past the limit: what it did by then stays done. It must first
        // get through the dialog and start, which takes a while on a busy machine.
        clearState(QStringLiteral("delay"));
        AdminScripts::timeLimit = TestTime::scaled(2000) / 1000.0;
        const QString first = work + QStringLiteral("/first");
        QVERIFY(!runAsAdmin(QStringLiteral("touch %1; sleep 60").arg(q(first))));
        QVERIFY(QFileInfo::exists(first));
    }

    void emptyScriptAsksNothing()
    {
        const qsizetype before = adminEvents().size();
        QVERIFY(runAsAdmin(QString()));
        // A NUL would cut the script short in its argument: refused, nothing asked.
        setState(QStringLiteral("password"), "given");
        QVERIFY(!runAsAdmin(QStringLiteral("true") + QChar(0) + QStringLiteral("; exit 1")));
        QCOMPARE(adminEvents().size(), before);
    }

    void otherScriptsAreNotMistakenForIt_data()
    {
        QTest::addColumn<QString>("appleScript");
        QTest::addColumn<QString>("error");
        const QString runner = AdminScripts::appleScript();
        const QString plain = QString(runner).remove(QStringLiteral(" with administrator privileges"));
        QTest::newRow("no administrator privileges") << plain << "not understood by the macsim stand-in";
        QTest::newRow("a second statement") << QString(runner).replace(
            QStringLiteral("on run argv\n"), QStringLiteral("on run argv\n    display dialog \"x\"\n"))
                                            << "not understood by the macsim stand-in";
        QTest::newRow("a command after the handler")
            << runner + QStringLiteral("\ndo shell script \"id\" with administrator privileges")
            << "not understood by the macsim stand-in";
        QTest::newRow("text joined to the script") << QString(runner).replace(
            QStringLiteral("(item 1 of argv)"), QStringLiteral("(item 1 of argv) & \"; id\""))
                                                   << "not understood by the macsim stand-in";
        QTest::newRow("another parameter name")
            << QString(runner).replace(QStringLiteral("argv"), QStringLiteral("args"))
            << "not understood by the macsim stand-in";
        QTest::newRow("an item that is not there")
            << QString(runner).replace(QStringLiteral("item 1"), QStringLiteral("item 2"))
            << "execution error: Can’t get item 2 of {\"touch ";
    }

    void otherScriptsAreNotMistakenForIt()
    {
        QFETCH(QString, appleScript);
        QFETCH(QString, error);
        setState(QStringLiteral("password"), "given");
        const QString marker = work + QStringLiteral("/mistaken");
        const Shell::Result result =
            QCoro::waitFor(Shell::osascript(appleScript, {QStringLiteral("touch %1").arg(q(marker))}, 60));
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(error), qPrintable(result.err));
        QVERIFY(!QFileInfo::exists(marker));
    }

    void measurementScriptRunsToo()
    {
        // The system-cache measurement sends its own script with its own prompt.
        const QString measurePrompt = QStringLiteral("Clearnook möchte die System-Caches messen.");
        const QString appleScript =
            QStringLiteral("on run argv\n    do shell script (item 1 of argv) with prompt \"%1\" "
                           "with administrator privileges\nend run")
                .arg(measurePrompt);
        const QString script =
            QStringLiteral("for p in %1; do\n  printf '%s\\t%s\\t%s\\n' \"$(id -u)\" '' \"$p\"\ndone").arg(q(work));
        setState(QStringLiteral("password"), "given");
        const Shell::Result result = QCoro::waitFor(Shell::osascript(appleScript, {script}, 600));
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("0\t\t%1\n").arg(work));
        QCOMPARE(adminEvents().last(),
                 QStringLiteral("osascript\tadmin\tfor p in %1; do\t%2").arg(q(work), measurePrompt));

        clearState(QStringLiteral("password"));
        QCOMPARE(QCoro::waitFor(Shell::osascript(appleScript, {script}, 600)).status, 1);
    }

    void scriptWrittenIntoTheAppleScriptRunsToo()
    {
        setState(QStringLiteral("password"), "given");
        const QString literal =
            QStringLiteral("do shell script \"id -u; printf '\\\"%s\\\"\\\\n' x\" with administrator privileges");
        Shell::Result result =
            QCoro::waitFor(Shell::run(QStringLiteral("/usr/bin/osascript"), {QStringLiteral("-e"), literal}, 60));
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("0\r\"x\"\n"));
        result = QCoro::waitFor(
            Shell::run(QStringLiteral("/usr/bin/osascript"),
                       {QStringLiteral("-e"), literal + QStringLiteral(" without altering line endings")}, 60));
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("0\n\"x\"\n\n"));
    }

    // The path is checked before the password dialog and used after it. A link planted while the
    // dialog is open is not followed: its target survives and the item is a named failure.
    void aLinkPlantedDuringTheDialogIsNotFollowed()
    {
        setState(QStringLiteral("password"), "given");
        const QString victim = work + QStringLiteral("/race-victim");
        const QString plain = work + QStringLiteral("/race-plain");
        QVERIFY(runAsAdmin(QStringLiteral("mkdir -p %1/Race.app/Contents && touch %1/Race.app/Contents/keep %2")
                               .arg(q(victim), q(plain))));
        const QString apps = QStringLiteral("/Users/anna/Applications");
        const QString item = apps + QStringLiteral("/Race.app");
        QVERIFY(QDir().mkpath(item + QStringLiteral("/Contents")));
        QVERIFY(AdminScripts::isSafeAdminPath(item) && AdminScripts::isSafeAdminPath(plain));
        const QString script =
            AdminScripts::guardedScript({AdminScripts::guardedRemove(item, FileManager::identityOf(item)),
                                         AdminScripts::guardedRemove(plain, FileManager::identityOf(plain))});

        setState(QStringLiteral("delay"), "3");
        const qsizetype before = adminEvents().size();
        QCoro::Task<AdminRun> running = AdminScripts::run(script);
        QTRY_VERIFY_WITH_TIMEOUT(adminEvents().size() > before, 10000);
        // The dialog is open: anna's Applications folder becomes a link to the victim's folder.
        QVERIFY(QDir(QStringLiteral("/Users/anna"))
                    .rename(QStringLiteral("Applications"), QStringLiteral("Applications.real")));
        QVERIFY(QFile::link(victim, apps));
        const AdminRun outcome = QCoro::waitFor(running);

        QCOMPARE(outcome.outcome, AdminOutcome::Failed);
        // The failures, then what was done.
        QCOMPARE(outcome.message, QStringLiteral("skipped: %1\nremoved: %2\n").arg(item, plain));
        QVERIFY(!AdminScripts::confirms(outcome, item));
        QVERIFY(AdminScripts::confirms(outcome, plain));
        QVERIFY(QFileInfo::exists(victim + QStringLiteral("/Race.app/Contents/keep")));
        QVERIFY(QFileInfo::exists(QStringLiteral("/Users/anna/Applications.real/Race.app")));
        QVERIFY(!QFileInfo::exists(plain));
        QVERIFY(QFile::remove(apps));
        QVERIFY(QDir(QStringLiteral("/Users/anna"))
                    .rename(QStringLiteral("Applications.real"), QStringLiteral("Applications")));
    }

    // How a run comes out, for each way the dialog and the script can end.
    void outcomes()
    {
        setState(QStringLiteral("password"), "given");
        QCOMPARE(QCoro::waitFor(AdminScripts::run(QStringLiteral("true"))).outcome, AdminOutcome::Done);
        QCOMPARE(QCoro::waitFor(AdminScripts::run(QStringLiteral("echo one >&2; echo two >&2; exit 3"))),
                 (AdminRun{AdminOutcome::Failed, QStringLiteral("one\ntwo\n"), {}}));
        QCOMPARE(QCoro::waitFor(AdminScripts::run(QStringLiteral("true") + QChar(0))).outcome,
                 AdminOutcome::NotStarted);
        AdminScripts::timeLimit = 1;
        QCOMPARE(QCoro::waitFor(AdminScripts::run(QStringLiteral("sleep 30"))).outcome, AdminOutcome::TimedOut);
        setState(QStringLiteral("password"), "cancel");
        QCOMPARE(QCoro::waitFor(AdminScripts::run(QStringLiteral("true"))).outcome, AdminOutcome::Cancelled);
    }

    void linksInTheUsersApplicationsAreRefused()
    {
        // anna's own Applications folder is hers to write: a program of hers can plant a link
        // there that points a root "rm -rf" at a system folder.
        setState(QStringLiteral("password"), "given");
        const QString victim = work + QStringLiteral("/victim");
        QVERIFY(runAsAdmin(QStringLiteral("mkdir -p %1/Contents && touch %1/Contents/keep").arg(q(victim))));
        const QString apps = QStringLiteral("/Users/anna/Applications");
        QVERIFY(QDir().mkpath(apps + QStringLiteral("/Real.app/Contents")));
        QVERIFY(QFile::link(victim, apps + QStringLiteral("/Link.app")));

        const QStringList candidates = {
            apps + QStringLiteral("/Real.app"),
            apps + QStringLiteral("/Link.app"),
            apps + QStringLiteral("/Link.app/"),
            apps + QStringLiteral("/Link.app/Contents"),
            apps + QStringLiteral("/Link.app/Contents/keep"),
            apps + QStringLiteral("/Real.app/../Link.app/Contents"),
        };
        QStringList accepted;
        QStringList lines;
        for (const QString &path : candidates) {
            if (AdminScripts::isSafeAdminPath(path)) {
                accepted.append(path);
                lines.append(QStringLiteral("rm -rf -- ") + q(path));
            }
        }
        QCOMPARE(accepted, QStringList{apps + QStringLiteral("/Real.app")});
        QVERIFY(runAsAdmin(lines.join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(apps + QStringLiteral("/Real.app")));
        QVERIFY(QFileInfo::exists(victim + QStringLiteral("/Contents/keep")));
    }

    // The guarded lines as root over a tree of anna's: the items as scanned are removed or moved;
    // an item that is no longer the one scanned is left as it is, with whatever took its place,
    // and named as changed; a link on the way is skipped; the other lines still run, and no
    // private folder stays behind.
    void guardedLinesActOnWhatWasScanned_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("move");
        for (const char *change : {"none", "another folder", "rewritten in place", "same size, new file",
                                   "made anew with its inode number", "a FIFO", "folder above is a link"}) {
            // A folder is told from another by its inode; a file also by its size and change time.
            const QByteArray text(change);
            const bool forFiles =
                text == "rewritten in place" || text == "same size, new file" || text.startsWith("made");
            for (const bool folder : {true, false}) {
                if ((!folder && text == "another folder") || (folder && forFiles))
                    continue;
                for (const bool move : {false, true})
                    QTest::addRow("%s, %s, %s", change, folder ? "folder" : "file", move ? "moved" : "removed")
                        << QString::fromLatin1(change) << folder << move;
            }
        }
    }

    void guardedLinesActOnWhatWasScanned()
    {
        QFETCH(QString, change);
        QFETCH(bool, folder);
        QFETCH(bool, move);
        static int row = 0;
        const QString root = QStringLiteral("/Users/anna/guarded-%1").arg(++row);
        const QString parent = root + QStringLiteral("/folder");
        const QString item = parent + QStringLiteral("/item");
        const QString beside = parent + QStringLiteral("/beside");
        const QString destination = root + QStringLiteral("/destination");
        const QString documents = root + QStringLiteral("/Meine Arbeit");
        QVERIFY(QDir().mkpath(destination));
        QVERIFY(QDir().mkpath(parent));
        QVERIFY(QDir().mkpath(documents + QStringLiteral("/Kapitel")));
        QVERIFY(writeFile(documents + QStringLiteral("/Kapitel/eins.txt"), "Entwurf"));
        if (folder) {
            QVERIFY(QDir().mkpath(item));
            QVERIFY(writeFile(item + QStringLiteral("/inside"), "scanned"));
        } else {
            QVERIFY(writeFile(item, "scanned"));
        }
        QVERIFY(writeFile(beside, "beside"));
        const FileManager::Identity seen = FileManager::identityOf(item);
        const FileManager::Identity besideSeen = FileManager::identityOf(beside);

        // What another program of anna's does between the scan and the password.
        QString swappedIn = item;
        if (change == QLatin1String("another folder")) {
            QVERIFY(QFile::rename(item, item + QStringLiteral(".scanned")));
            QVERIFY(QFile::rename(documents, item));
        } else if (change == QLatin1String("rewritten in place")) {
            QVERIFY(writeFile(item, "another text"));
            QCOMPARE(FileManager::identityOf(item).inode, seen.inode);
        } else if (change == QLatin1String("same size, new file")) {
            QVERIFY(QFile::rename(item, item + QStringLiteral(".scanned")));
            QVERIFY(writeFile(item, "SCANNED"));
        } else if (change == QLatin1String("made anew with its inode number")) {
            if (!ChangedAfterScan::makeAnewWithItsNumber(item, seen.inode, "made anew")) {
                if (ChangedAfterScan::numberTaken)
                    QSKIP("another program's file took the freed inode number; the file made anew cannot get it");
                QFAIL("the file could not be made anew");
            }
        } else if (change == QLatin1String("a FIFO")) {
            QVERIFY(QFile::rename(item, item + QStringLiteral(".scanned")));
            QCOMPARE(::mkfifo(QFile::encodeName(item).constData(), 0600), 0);
        } else if (change == QLatin1String("folder above is a link")) {
            QVERIFY(QFile::rename(parent, parent + QStringLiteral(".scanned")));
            QVERIFY(QFile::rename(documents, documents + QStringLiteral(".real")));
            QVERIFY(QDir().mkpath(documents));
            QVERIFY(QFile::link(documents, parent));
            QVERIFY(QFile::copy(parent + QStringLiteral(".scanned/beside"), documents + QStringLiteral("/beside")));
            swappedIn = documents;
        }
        const auto before = fingerprint(swappedIn);

        const QStringList lines = {move ? AdminScripts::guardedMove(item, destination, seen)
                                        : AdminScripts::guardedRemove(item, seen),
                                   AdminScripts::guardedRemove(beside, besideSeen)};
        setState(QStringLiteral("password"), "given");
        const AdminRun outcome = QCoro::waitFor(AdminScripts::run(AdminScripts::guardedScript(lines)));

        if (change == QLatin1String("none")) {
            QCOMPARE(outcome.outcome, AdminOutcome::Done);
            QVERIFY(AdminScripts::confirms(outcome, item));
            QVERIFY(AdminScripts::confirms(outcome, beside));
            QVERIFY(!QFileInfo::exists(item));
            QCOMPARE(QFileInfo::exists(destination + QStringLiteral("/item")), move);
            QVERIFY(!QFileInfo::exists(beside));
        } else if (change == QLatin1String("folder above is a link")) {
            QCOMPARE(outcome.outcome, AdminOutcome::Failed);
            QCOMPARE(outcome.message, QStringLiteral("skipped: %1\nskipped: %2\n").arg(item, beside));
            QCOMPARE(fingerprint(swappedIn), before);
            QVERIFY(QFileInfo::exists(parent + QStringLiteral(".scanned/item")));
        } else {
            QCOMPARE(outcome.outcome, AdminOutcome::Failed);
            QCOMPARE(outcome.message, QStringLiteral("changed: %1\nremoved: %2\n").arg(item, beside));
            QVERIFY(!AdminScripts::confirms(outcome, item));
            QCOMPARE(fingerprint(swappedIn), before);
            QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/item")));
            QVERIFY(!QFileInfo::exists(beside));
        }
        QCOMPARE(leftAside(QFileInfo(parent).canonicalFilePath()), QStringList());
    }

    // A folder acts as what it held at the scan: checked after it was renamed aside, where nothing
    // can move in any more. Content of anna's moved into it, a file written into it, or more bytes
    // than measured put it back as it is, named as changed; the line beside it is done.
    void aFolderActsAsWhatItHeld_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("move");
        for (const char *change : {"none", "her documents moved in", "a file written into it", "more than measured"}) {
            for (const bool move : {false, true})
                QTest::addRow("%s, %s", change, move ? "moved" : "removed") << QString::fromLatin1(change) << move;
        }
    }

    void aFolderActsAsWhatItHeld()
    {
        QFETCH(QString, change);
        QFETCH(bool, move);
        static int row = 0;
        const QString root = QStringLiteral("/Users/anna/held-%1").arg(++row);
        const QString parent = root + QStringLiteral("/folder");
        const QString item = parent + QStringLiteral("/item");
        const QString beside = parent + QStringLiteral("/beside");
        const QString destination = root + QStringLiteral("/destination");
        const QString documents = root + QStringLiteral("/Steuer");
        QVERIFY(QDir().mkpath(destination));
        QVERIFY(QDir().mkpath(item + QStringLiteral("/inner")));
        QVERIFY(writeFile(item + QStringLiteral("/inner/cache.db"), QByteArray(10000, 'c')));
        QVERIFY(QDir().mkpath(documents));
        QVERIFY(writeFile(documents + QStringLiteral("/Beleg 2023.pdf"), "Beleg"));
        QVERIFY(writeFile(beside, "beside"));
        FileManager::Identity seen = FileManager::scannedIdentityOf(item, 16384, FileManager::now());
        if (change == QLatin1String("more than measured"))
            seen.held = 4096;
        const FileManager::Identity besideSeen = FileManager::identityOf(beside);
        // Changed at once: the scan's time holds against stamps from the file system's coarser clock.

        const QString moved = item + QStringLiteral("/inner/Steuer");
        if (change == QLatin1String("her documents moved in"))
            QVERIFY(QFile::rename(documents, moved));
        else if (change == QLatin1String("a file written into it"))
            QVERIFY(writeFile(item + QStringLiteral("/inner/new.txt"), "neu"));
        const auto before = ChangedAfterScan::entryPrint(item);

        const QStringList lines = {move ? AdminScripts::guardedMove(item, destination, seen)
                                        : AdminScripts::guardedRemove(item, seen),
                                   AdminScripts::guardedRemove(beside, besideSeen)};
        setState(QStringLiteral("password"), "given");
        const AdminRun outcome = QCoro::waitFor(AdminScripts::run(AdminScripts::guardedScript(lines)));

        QVERIFY(AdminScripts::confirms(outcome, beside));
        QVERIFY(!QFileInfo::exists(beside));
        if (change == QLatin1String("none")) {
            QCOMPARE(outcome.outcome, AdminOutcome::Done);
            QVERIFY(AdminScripts::confirms(outcome, item));
            QVERIFY(!QFileInfo::exists(item));
            QCOMPARE(QFileInfo::exists(destination + QStringLiteral("/item/inner/cache.db")), move);
        } else {
            QCOMPARE(outcome.outcome, AdminOutcome::Failed);
            QCOMPARE(outcome.message, QStringLiteral("changed: %1\nremoved: %2\n").arg(item, beside));
            QVERIFY(!AdminScripts::confirms(outcome, item));
            QCOMPARE(ChangedAfterScan::entryPrint(item), before);
            QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/item")));
        }
        QCOMPARE(leftAside(parent), QStringList());
    }

    // A script cut short after it renamed an item aside (the time limit strikes): nothing counts as
    // done, and the next administrator script puts the item back under its name, whole.
    void aScriptCutShortLeavesNothingHidden()
    {
        const QString parent = QStringLiteral("/Users/anna/cut-short");
        const QString item = parent + QStringLiteral("/item");
        const QString later = parent + QStringLiteral("/later");
        QVERIFY(QDir().mkpath(item + QStringLiteral("/inner")));
        QVERIFY(writeFile(item + QStringLiteral("/inner/data"), "kept"));
        QVERIFY(writeFile(later, "later"));
        const auto before = ChangedAfterScan::entryPrint(item);
        setState(QStringLiteral("password"), "given");

        AdminScripts::afterAside = QStringLiteral("sleep 60");
        AdminScripts::timeLimit = TestTime::scaled(2000) / 1000.0;
        const AdminRun cut = QCoro::waitFor(AdminScripts::run(AdminScripts::guardedScript(
            {AdminScripts::guardedRemove(item, FileManager::scannedIdentityOf(item, -1, FileManager::now()))})));
        QCOMPARE(cut.outcome, AdminOutcome::TimedOut);
        QVERIFY(!AdminScripts::confirms(cut, item));
        QVERIFY(!QFileInfo::exists(item));
        QCOMPARE(leftAside(parent).size(), 1);

        // The next script, for anything at all, first puts it back.
        AdminScripts::afterAside.clear();
        AdminScripts::timeLimit = 300;
        const AdminRun next = QCoro::waitFor(AdminScripts::run(
            AdminScripts::guardedScript({AdminScripts::guardedRemove(later, FileManager::identityOf(later))})));
        QCOMPARE(next.outcome, AdminOutcome::Done);
        QCOMPARE(ChangedAfterScan::entryPrint(item), before);
        QCOMPARE(leftAside(parent), QStringList());
        QVERIFY(!QFileInfo::exists(later));
    }

    // A refused folder ends where she sees it: back under its name, or beside it under a free
    // name when a program of hers made the name again the instant it was set aside, owned as it
    // was, with what the run reports of where it is. A file with two names counts once, as du
    // counted it; an item already gone counts as removed; documents moved in through a folder she
    // holds open after the check cannot get in, and the item goes.
    void aRefusedItemEndsWhereSheSeesIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("placed"); // where the refused item is now, by name; empty: removed
        QTest::newRow("hers moved in, name made again at once")
            << "moved in, remade" << false << "Cache (nicht entfernt)";
        QTest::newRow("hers moved in, both names taken")
            << "moved in, remade twice" << false << "Cache (nicht entfernt 2)";
        QTest::newRow("a file written in, name free") << "written in" << false << "Cache";
        QTest::newRow("a file with two names, unchanged") << "hard link" << true << QString();
        QTest::newRow("already gone") << "gone" << true << QString();
        QTest::newRow("moved in through a held folder after the check") << "through a held folder" << true << QString();
    }

    void aRefusedItemEndsWhereSheSeesIt()
    {
        QFETCH(QString, change);
        QFETCH(bool, removed);
        QFETCH(QString, placed);
        static int row = 0;
        const QString parent = QStringLiteral("/Users/anna/refused-%1").arg(++row);
        const QString item = parent + QStringLiteral("/Cache");
        const QString documents = parent + QStringLiteral("/Steuer");
        QVERIFY(QDir().mkpath(item + QStringLiteral("/inner")));
        QVERIFY(writeFile(item + QStringLiteral("/inner/cache.db"), QByteArray(10000, 'c')));
        QVERIFY(::chmod(QFile::encodeName(item + QStringLiteral("/inner")).constData(), 0775) == 0);
        QVERIFY(QDir().mkpath(documents));
        QVERIFY(writeFile(documents + QStringLiteral("/Beleg 2023.pdf"), "Beleg"));
        if (change == QLatin1String("hard link"))
            QCOMPARE(::link(QFile::encodeName(item + QStringLiteral("/inner/cache.db")).constData(),
                            QFile::encodeName(item + QStringLiteral("/inner/alias.db")).constData()),
                     0);
        // As the measurement saw it: du counts the file once, and the folders.
        const FileManager::Identity seen = FileManager::scannedIdentityOf(item, 16384, FileManager::now());
        const auto theirs = ChangedAfterScan::entryPrint(documents);

        const QString movedIn = item + QStringLiteral("/inner/Steuer");
        if (change.startsWith(QLatin1String("moved in")))
            QVERIFY(QFile::rename(documents, movedIn));
        else if (change == QLatin1String("written in"))
            QVERIFY(writeFile(item + QStringLiteral("/inner/new.txt"), "neu"));
        else if (change == QLatin1String("gone"))
            QVERIFY(QDir(item).removeRecursively());
        if (change == QLatin1String("moved in, remade twice"))
            QVERIFY(QDir().mkpath(parent + QStringLiteral("/Cache (nicht entfernt)")));
        const auto before = ChangedAfterScan::entryPrint(item);
        const auto owners = ownersAndModes(item);
        // The program whose cache it is makes the folder again the instant it is gone.
        if (change.contains(QLatin1String("remade")))
            AdminScripts::afterAside = QStringLiteral("mkdir ./Cache && chown 501:20 ./Cache");

        // Another program of hers holds the inner folder open and, once the check is done, moves
        // her documents in through it.
        const QString go = QStringLiteral("/private/tmp/refused-go-%1").arg(row);
        int held = -1, from = -1;
        std::atomic<int> movedError = -1;
        std::thread other;
        if (change == QLatin1String("through a held folder")) {
            held = ::open(QFile::encodeName(item + QStringLiteral("/inner")).constData(), O_RDONLY | O_DIRECTORY);
            from = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY);
            QVERIFY(held >= 0 && from >= 0);
            AdminScripts::testStep = QStringLiteral("checked");
            AdminScripts::afterAside =
                QStringLiteral("touch %1; sleep %2").arg(q(go)).arg(TestTime::scaled(1500) / 1000.0);
            other = std::thread([&] {
                for (int i = 0; i < 800 && !QFileInfo::exists(go); ++i)
                    QThread::msleep(10);
                movedError = ::renameat(from, "Steuer", held, "Steuer") == 0 ? 0 : errno;
            });
        }

        setState(QStringLiteral("password"), "given");
        const AdminRun outcome =
            QCoro::waitFor(AdminScripts::run(AdminScripts::guardedScript({AdminScripts::guardedRemove(item, seen)})));
        if (other.joinable())
            other.join();
        if (held >= 0) {
            ::close(held);
            ::close(from);
            QCOMPARE(movedError.load(), EACCES);
        }

        QCOMPARE(AdminScripts::confirms(outcome, item), removed);
        QCOMPARE(leftAside(parent), QStringList());
        QCOMPARE(recordedIn(parent), QStringList());
        if (removed) {
            QCOMPARE(outcome.outcome, AdminOutcome::Done);
            QVERIFY(!QFileInfo::exists(item + QStringLiteral("/inner")));
            if (change != QLatin1String("moved in, remade"))
                QCOMPARE(ChangedAfterScan::entryPrint(documents), theirs);
            return;
        }
        QCOMPARE(outcome.outcome, AdminOutcome::Failed);
        const QString now = parent + QLatin1Char('/') + placed;
        QCOMPARE(AdminScripts::keptAt(outcome, item),
                 placed == QLatin1String("Cache") ? std::nullopt : std::optional<QString>(now));
        // Hers, whole, as it was, where she can reach it.
        QCOMPARE(ChangedAfterScan::entryPrint(now), before);
        QCOMPARE(ownersAndModes(now), owners);
        if (change.startsWith(QLatin1String("moved in")))
            QCOMPARE(ChangedAfterScan::entryPrint(now + QStringLiteral("/inner/Steuer")), theirs);
        QVERIFY(QFileInfo(now + QStringLiteral("/inner")).isWritable());
    }

    // A script cut short at each of its steps (the time limit strikes) hides nothing for good: the
    // next start puts the item back behind one password dialog, under its name, or beside it when
    // a program of hers made the name again meanwhile, owned as it was.
    void aCutShortScriptIsPutBackAtTheNextStart_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("retaken");
        for (const char *step : {"aside", "locked", "checked"}) {
            for (const bool retaken : {false, true})
                QTest::addRow("cut short after %s, name %s", step, retaken ? "taken again" : "free")
                    << QString::fromLatin1(step) << retaken;
        }
    }

    void aCutShortScriptIsPutBackAtTheNextStart()
    {
        QFETCH(QString, step);
        QFETCH(bool, retaken);
        static int row = 0;
        const QString parent = QStringLiteral("/Users/anna/cut-%1").arg(++row);
        const QString item = parent + QStringLiteral("/Cache");
        QVERIFY(QDir().mkpath(item + QStringLiteral("/inner")));
        QVERIFY(writeFile(item + QStringLiteral("/inner/data"), "kept"));
        QVERIFY(::chmod(QFile::encodeName(item + QStringLiteral("/inner")).constData(), 0777) == 0);
        const auto before = ChangedAfterScan::entryPrint(item);
        const auto owners = ownersAndModes(item);
        setState(QStringLiteral("password"), "given");

        AdminScripts::testStep = step;
        AdminScripts::afterAside = QStringLiteral("sleep 60");
        AdminScripts::timeLimit = TestTime::scaled(2000) / 1000.0;
        const QString script = AdminScripts::guardedScript(
            {AdminScripts::guardedRemove(item, FileManager::scannedIdentityOf(item, -1, FileManager::now()))});
        const AdminRun cut = QCoro::waitFor(AdminScripts::run(script));
        QCOMPARE(cut.outcome, AdminOutcome::TimedOut);
        QVERIFY(AdminScripts::started(script));
        QVERIFY(!AdminScripts::confirms(cut, item));
        QVERIFY(!QFileInfo::exists(item));
        QCOMPARE(recordedIn(parent).size(), 1);
        if (retaken) {
            QVERIFY(QDir().mkpath(item));
            QVERIFY(writeFile(item + QStringLiteral("/neu"), "neu"));
        }

        AdminScripts::afterAside.clear();
        AdminScripts::timeLimit = 300;
        const qsizetype asked = adminEvents().size();
        const AdminRun back = QCoro::waitFor(AdminScripts::putBackSetAside());
        QCOMPARE(back.outcome, AdminOutcome::Done);
        QCOMPARE(adminEvents().size(), asked + 1);
        QVERIFY(adminEvents().last().endsWith(AdminScripts::putBackPrompt()));
        const QString now = retaken ? parent + QStringLiteral("/Cache (nicht entfernt)") : item;
        QCOMPARE(ChangedAfterScan::entryPrint(now), before);
        QCOMPARE(ownersAndModes(now), owners);
        if (retaken)
            QCOMPARE(contents(item + QStringLiteral("/neu")), QByteArray("neu"));
        QCOMPARE(leftAside(parent), QStringList());
        QCOMPARE(recordedIn(parent), QStringList());
    }

    // With nothing left aside the start asks nothing; a script that never got its password did not
    // start.
    void nothingAsideAsksNothing()
    {
        setState(QStringLiteral("password"), "given");
        QVERIFY(QCoro::waitFor(AdminScripts::putBackSetAside()).outcome == AdminOutcome::Done);
        const qsizetype asked = adminEvents().size();
        QCOMPARE(QCoro::waitFor(AdminScripts::putBackSetAside()).outcome, AdminOutcome::Done);
        QCOMPARE(adminEvents().size(), asked);
        setState(QStringLiteral("password"), "cancel");
        const QString script = AdminScripts::guardedScript({});
        QCOMPARE(QCoro::waitFor(AdminScripts::run(script)).outcome, AdminOutcome::Cancelled);
        QVERIFY(!AdminScripts::started(script));
    }
};

QTEST_GUILESS_MAIN(AdminScriptsSimTest)
#include "AdminScriptsSimTest.moc"
