/*
 * Runs complete self-updates on a bundle in /Applications and compares the disk afterwards with a
 * digest taken before. A test unpacks an old release as the running program, puts a zip into the
 * folder that is served as the download host, and lets an Updater check and install. The outcome
 * is then either the swapped bundle with the old one in the Trash, or the state verifyFailure
 * demands. The tests share fixed paths (bundle, served folder, temporary folder, Trash), so two
 * runs at the same time would disturb each other, and leftovers have to be removed between tests.
 */
#include "CodeSigning.h"
#include "Defaults.h"
#include "Finish.h"
#include "SelfUpdater.h"
#include "Shell.h"
#include "Simulation.h"
#include "TestFiles.h"

#include "UserDefaults.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The installation of a release in a simulated Mac (variant "web"): the archive comes over real
// HTTPS from the stand-in GitHub, ditto unpacks it, its real signature is checked against the
// installed bundle's, and the bundle is swapped. The releases are signed on the host
// (make_releases.py) and lie beside this executable.
namespace {

// The bundle that gets replaced. The updater receives this path as ownBundle and has to hand the
// same path to relaunchAt.
const QString installed = QStringLiteral("/Applications/Clearnook.app");
const QString assets = QStringLiteral("/private/var/macsim/web/objects.githubusercontent.com");
// Has to be the folder in which the updater creates its working folders and its lock. With another
// path the checks for leftovers would find an empty list without having looked in the right place.
const QString perUserTemporary = QStringLiteral("/private/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn/T");

// "good" becomes releases/good.zip beside the executable, whatever the working directory is.
QString fixture(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/releases/") + name + QStringLiteral(".zip");
}

// Gives the owner all rights first, because nothing can be removed from a folder without write
// permission. Neither result is looked at, so a path that does not exist is no error.
void removeTree(const QString &path)
{
    Shell::runBlocking("/bin/chmod", {"-R", "u+rwx", path});
    QDir(path).removeRecursively();
}

// Every file, link and folder below a folder with its content, as one digest.
QByteArray digestOf(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList paths;
    // Hidden and System bring in dot files and broken links, which would otherwise change without
    // changing the digest. Links to folders are listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // The iterator promises no order, and the digest depends on it: unsorted, two equal folders
    // could differ.
    paths.sort();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Relative paths keep the folder's own location out of the names, so the old bundle can be
        // compared between /Applications and the Trash. A folder adds its path alone, so even an
        // added empty one is noticed.
        hash.addData(QDir(folder).relativeFilePath(path).toUtf8());
        // Asked before isFile(), which follows links: a link to a file would otherwise count like
        // a copy of that file.
        if (info.isSymLink())
            hash.addData(info.symLinkTarget().toUtf8());
        else if (info.isFile())
            hash.addData(TestFiles::readFile(path));
    }
    return hash.result().toHex();
}

// The hyphen in the pattern leaves out ClearnookUpdate.lock, which may remain after an
// installation.
QStringList installationFolders()
{
    return QDir(perUserTemporary).entryList({"ClearnookUpdate-*"}, QDir::AllEntries | QDir::Hidden);
}

// The text "(none)" equals no real version, so a bundle without a readable one fails the
// comparison with a message that shows why.
QString versionAt(const QString &bundle) { return SelfUpdater::bundleVersion(bundle).value_or("(none)"); }

} // namespace

// QtTest takes the rows for a test from the function of the same name ending in _data and calls
// init() before every row, so each row is a full installation of its own.
class InstallSimTest : public QObject
{
    Q_OBJECT

    // The running program: a release unpacked into /Applications as anna drags it in.
    static void installOwn(const QString &own)
    {
        // ditto merges into a folder that exists. Without the removal, files of the release
        // installed before would stay in the bundle and spoil its signature and digest.
        removeTree(installed);
        const Shell::Result unpacked =
            Shell::runBlocking("/usr/bin/ditto", {"-x", "-k", fixture(own), "/Applications"});
        QCOMPARE(unpacked.status, 0);
        // Updater tells SelfUpdater that 0.1.0 is running, so each release used as "own" has to
        // carry that version.
        QCOMPARE(versionAt(installed), QStringLiteral("0.1.0"));
    }

    // One SelfUpdater wired for one test, with a record of what it did and when. The order of the
    // members matters: defaults opens its file inside dir, and updater, which holds a pointer to
    // defaults, is destroyed before both. The lambdas capture this, so the object has to stay
    // where it was built.
    struct Updater {
        QTemporaryDir dir;
        Defaults defaults{UserDefaults::openAt(dir.filePath("defaults.plist"))};
        SelfUpdater updater{
            QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"}, {"CFBundleShortVersionString", "0.1.0"}},
            false};
        // Empty until the updater asks for a relaunch, then the path it asked for.
        std::optional<QString> relaunched;
        QElapsedTimer clock;
        // Milliseconds since install() started the clock; -1 means that it has not happened.
        qint64 promptClosedAt = -1, messageAt = -1;

        // Build it after the bundle is in place, since the code of the running program is taken
        // from there now. The asset name goes into the JSON and the address unescaped, so it has
        // to be a plain file name.
        explicit Updater(const QString &asset)
        {
            updater.defaults = &defaults;
            updater.ownBundle = installed;
            std::optional<CodeSigning::StaticCode> own;
            // If no code can be created, ownCode stays unset and the test goes on. withoutATool
            // may install a bundle that holds nothing but an Info.plist.
            if (CodeSigning::createHeldCode(installed, own) == CodeSigning::errSecSuccess)
                updater.ownCode = own;
            // Records the path in place of a real relaunch, which would start the program in the
            // middle of the test.
            updater.relaunchAt = [this](QString bundle) { relaunched = bundle; };
            // Far below the pause of the row "server stops sending", so that row ends soon, yet
            // long enough for an answer that flows.
            updater.downloadLimits.idle = std::chrono::milliseconds(1500);
            // Offers 0.2.0 whatever the zip contains. That is how an archive with an equal or
            // older bundle gets past the check and is refused only after the download.
            const QByteArray answer =
                "{\"tag_name\":\"v0.2.0\",\"html_url\":\"https://github.com/clearnook/clearnook/releases/tag/v0.2.0\","
                "\"body\":\"Neu\",\"assets\":[{\"name\":\"Clearnook-0.2.0.zip\",\"browser_download_url\":"
                "\"https://objects.githubusercontent.com/"
                + asset.toUtf8() + "\"}]}";
            // Just the release check is answered from memory; the zip still comes through the real
            // download. The captured answer lives in the lambda, not in the coroutine, so the
            // lambda has to stay in updater.fetch until the task has ended.
            updater.fetch = [answer](QUrl) -> QCoro::Task<UrlSession::Response> {
                co_return UrlSession::Response{0, 200, answer};
            };
            // The signal also comes when the prompt opens, during check() and before the clock
            // runs, so the state is asked before the time is taken.
            QObject::connect(&updater, &SelfUpdater::showPromptChanged, [this] {
                if (!updater.showPrompt())
                    promptClosedAt = clock.elapsed();
            });
            QObject::connect(&updater, &SelfUpdater::messageChanged, [this] { messageAt = clock.elapsed(); });
        }

        // The check has to come first: without an offered release install() does nothing, as
        // nothingOffered shows. The clock starts between the two, so the times count from the
        // installation.
        void install()
        {
            finish(updater.check(true));
            QVERIFY(updater.available());
            QVERIFY(updater.showPrompt());
            clock.start();
            finish(updater.install());
        }
    };

    // What every failure leaves: its sentence 0.4 s after the prompt closed, no folder, nothing
    // installed, nothing relaunched.
    static void verifyFailure(Updater &u, const QString &expected, const QByteArray &before)
    {
        QCOMPARE(u.updater.message(), expected);
        QVERIFY(!u.updater.isInstalling());
        QVERIFY(!u.updater.showPrompt());
        // A failure closes the prompt but keeps the release that was found.
        QVERIFY(u.updater.available());
        QVERIFY(u.promptClosedAt >= 0);
        // 390 and not 400 leaves 10 ms for the rounding of timers. Closed at 1510 and message at
        // 1910 gives 400 and passes; a message at 1899 gives 389 and fails. A message that never
        // came leaves -1, and the negative difference fails too.
        QVERIFY2(u.messageAt - u.promptClosedAt >= 390, qPrintable(QString::number(u.messageAt - u.promptClosedAt)));
        QCOMPARE(installationFolders(), QStringList());
        QCOMPARE(digestOf(installed), before);
        QVERIFY(!u.relaunched);
        // Meaningful because init() emptied this place before the test.
        QVERIFY(!QFile::exists("/Users/anna/.Trash/Clearnook.app"));
    }

private slots:
    // A successful installation leaves the old bundle in the Trash. The next failing row would
    // take it for its own, and the next successful one could read its version from it.
    void init() { removeTree("/Users/anna/.Trash/Clearnook.app"); }

    // "own" and "release" are names for fixture(), "how" is the content of the .how file that
    // steers the server, and "message" is the full sentence shown. The sentences are spelled out,
    // so a changed wording in the updater fails here.
    void installsOrRefuses_data()
    {
        const QString download =
            QStringLiteral("Die neue Version ließ sich nicht herunterladen. Versuche es später noch einmal.");
        const QString unpack = QStringLiteral("Die heruntergeladene Datei enthält kein Clearnook.");
        const QString signature =
            QStringLiteral("Die heruntergeladene Version ist nicht vom selben Entwickler "
                           "signiert wie diese. Aus Sicherheitsgründen wurde sie nicht installiert.");
        const QString version = QStringLiteral("Die heruntergeladene Version ist nicht neuer als diese.");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("release");
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<QString>("message"); // empty: installed

        QTest::newRow("signed like this one") << "own"
                                              << "good" << QByteArray() << QString();
        QTest::newRow("in a subfolder") << "own"
                                        << "nested" << QByteArray() << QString();
        QTest::newRow("Developer ID of the maker, this one under a look-alike") << "own-lookalike"
                                                                                << "good" << QByteArray() << QString();

        QTest::newRow("another team") << "own"
                                      << "other-team" << QByteArray() << signature;
        QTest::newRow("another identifier") << "own"
                                            << "beta" << QByteArray() << signature;
        // Even a difference in letter case makes another identifier.
        for (const char *release :
             {"info-other", "info-lower-case", "info-upper-case", "signed-lower-case", "lower-case-throughout"})
            QTest::addRow("identifier: %s", release) << "own" << release << QByteArray() << signature;
        QTest::newRow("self-signed look-alike") << "own"
                                                << "self-signed" << QByteArray() << signature;
        QTest::newRow("look-alike hierarchy") << "own"
                                              << "lookalike" << QByteArray() << signature;
        QTest::newRow("ad hoc") << "own"
                                << "adhoc" << QByteArray() << signature;
        QTest::newRow("unsigned") << "own"
                                  << "unsigned" << QByteArray() << signature;
        QTest::newRow("resource changed") << "own"
                                          << "changed" << QByteArray() << signature;
        QTest::newRow("file added") << "own"
                                    << "added" << QByteArray() << signature;
        QTest::newRow("link leaving the bundle") << "own"
                                                 << "link-leaving" << QByteArray() << signature;
        // Here the running program is the odd one. An ad hoc signature has no certificate, so
        // there is no developer the good release could share with it.
        QTest::newRow("this one ad hoc") << "own-adhoc"
                                         << "good" << QByteArray() << signature;

        // The check announced 0.2.0 in both rows, so the refusal rests on the version inside the
        // downloaded bundle and not on the tag.
        QTest::newRow("same version") << "own"
                                      << "equal" << QByteArray() << version;
        QTest::newRow("older") << "own"
                               << "older" << QByteArray() << version;

        // A bundle under another name counts as none, and a different letter case is enough for
        // that.
        QTest::newRow("another program") << "own"
                                         << "wrong-name" << QByteArray() << unpack;
        QTest::newRow("name in other letter case") << "own"
                                                   << "lower-case" << QByteArray() << unpack;
        QTest::newRow("empty archive") << "own"
                                       << "empty" << QByteArray() << unpack;
        // Collected at run time: one more hostile-*.zip in the folder is one more row, without a
        // change here.
        for (const QString &hostile : QDir(QCoreApplication::applicationDirPath() + "/releases")
                                          .entryList({"hostile-*.zip"}, QDir::Files, QDir::Name)) {
            // Cuts off ".zip", which fixture() appends again.
            const QString name = hostile.chopped(4);
            QTest::newRow(qPrintable(name)) << "own" << name << QByteArray() << unpack;
        }

        QTest::newRow("not found") << "own"
                                   << "good" << QByteArray("status 404\n") << download;
        // The release good.zip is asked for, but nested.zip is delivered. installsOrRefuses puts
        // that second zip in place when "how" names it.
        QTest::newRow("redirected to the asset")
            << "own"
            << "good" << QByteArray("redirect 302 https://objects.githubusercontent.com/nested.zip\n") << QString();
        QTest::newRow("redirected to http")
            << "own"
            << "good" << QByteArray("redirect 302 http://objects.githubusercontent.com/nested.zip\n")
            << QStringLiteral("Das Update hat nicht geklappt: Der Server wollte auf eine unverschlüsselte Verbindung "
                              "umleiten.\n\nDu kannst die neue Version auch selbst auf GitHub herunterladen.");
        QTest::newRow("server stops sending")
            << "own"
            << "good" << QByteArray("drip 100 5\n")
            << QStringLiteral("Das Update hat nicht geklappt: Der Server hat zu lange nicht geantwortet.\n\nDu kannst "
                              "die neue Version auch selbst auf GitHub herunterladen.");
    }

    void installsOrRefuses()
    {
        QFETCH(QString, own);
        QFETCH(QString, release);
        QFETCH(QByteArray, how);
        QFETCH(QString, message);
        installOwn(own);
        const QByteArray before = digestOf(installed);
        // QFile::copy does not overwrite, so a copy from an earlier row has to go. Whether there
        // was one does not matter, hence the "|| true".
        QVERIFY(QFile::remove(assets + "/" + release + ".zip") || true);
        QVERIFY(QFile::copy(fixture(release), assets + "/" + release + ".zip"));
        // Several rows serve good.zip. A .how left by "not found" would turn the next of them into
        // a 404.
        QFile::remove(assets + "/" + release + ".zip.how");
        if (!how.isEmpty())
            QVERIFY(TestFiles::writeFile(assets + "/" + release + ".zip.how", how));
        if (how.contains("nested.zip"))
            QVERIFY(QFile::copy(fixture("nested"), assets + "/nested.zip") || QFile::exists(assets + "/nested.zip"));
        // Whatever an archive tried to write outside its folder stays as it was.
        const QByteArray canary = TestFiles::readFile("/Users/anna/.zshrc");

        Updater u(release + ".zip");
        u.install();

        QCOMPARE(TestFiles::readFile("/Users/anna/.zshrc"), canary);
        // Directly in the temporary folder means beside the installation's own folder, so outside
        // it.
        QVERIFY(!QFile::exists(perUserTemporary + "/evil"));
        if (!message.isEmpty()) {
            verifyFailure(u, message, before);
            return;
        }
        QCOMPARE(u.updater.message(), QString());
        QCOMPARE(u.relaunched, std::optional<QString>(installed));
        // The last progress text stays, since after the relaunch request the program is expected
        // to end.
        QCOMPARE(u.updater.progress(), QStringLiteral("Neustart …"));
        QVERIFY(!u.updater.showPrompt());
        QVERIFY(!u.updater.isInstalling());
        QCOMPARE(versionAt(installed), QStringLiteral("0.2.0"));
        // isDir() follows links, so a link to a bundle elsewhere would pass without the second
        // condition.
        QVERIFY(QFileInfo(installed).isDir() && !QFileInfo(installed).isSymLink());
        std::optional<CodeSigning::StaticCode> code;
        // The signature has to hold for the bundle in its final place, after the swap. If no code
        // can be created, the comparison returns before *code is read.
        QCOMPARE(CodeSigning::createStaticCode(installed, code), CodeSigning::errSecSuccess);
        QCOMPARE(CodeSigning::checkValidity(*code, 17), CodeSigning::errSecSuccess);
        // The old version waits in the Trash, the way back.
        QCOMPARE(versionAt("/Users/anna/.Trash/Clearnook.app"), QStringLiteral("0.1.0"));
        // Same digest as before the installation: the old bundle was moved whole, not rebuilt or
        // thinned out.
        QCOMPARE(digestOf("/Users/anna/.Trash/Clearnook.app"), before);
        QCOMPARE(installationFolders(), QStringList());
    }

    // A bundle anna may not replace, or another installation running: refused before anything is
    // downloaded.
    void refusedBeforeTheDownload_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("bundle not writable")
            << "read-only"
            << QStringLiteral("Das Update hat nicht geklappt: Für „/Applications/Clearnook.app“ fehlen die "
                              "Schreibrechte, um es zu ersetzen.\n\nDu kannst die neue Version auch "
                              "selbst auf GitHub herunterladen.");
        QTest::newRow("another installation")
            << "locked"
            << QStringLiteral("Das Update hat nicht geklappt: Ein anderes Clearnook installiert gerade ein "
                              "Update.\n\nDu kannst die neue Version auch selbst auf GitHub herunterladen.");
    }

    void refusedBeforeTheDownload()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        installOwn("own");
        // The zip can really be had, so its absence from the log of events shows that nobody asked
        // for it.
        QVERIFY(QFile::copy(fixture("good"), assets + "/refused.zip") || QFile::exists(assets + "/refused.zip"));
        const QByteArray before = digestOf(installed);
        int lock = -1;
        if (situation == "read-only") {
            // Without write permission on the bundle's top folder nothing in it can be created,
            // renamed or removed; its contents keep their rights.
            QVERIFY(QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            // flock belongs to the opened file and not to the process, so this lock also stops the
            // updater, which opens the same file in this very process.
            lock = ::open(QFile::encodeName(perUserTemporary + "/ClearnookUpdate.lock").constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(lock >= 0);
            QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        }
        // The log grows over all tests. Remembering its size lets mid(events) look at just what
        // this run added.
        const qsizetype events = TestFiles::readFile(Simulation::eventsPath()).size();
        Updater u("refused.zip");
        u.install();
        if (lock >= 0)
            ::close(lock);
        // Done before the checks, so a failing one cannot leave the bundle read-only. The digest
        // holds no permissions and is not affected.
        QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        verifyFailure(u, message, before);
        QVERIFY(!TestFiles::readFile(Simulation::eventsPath()).mid(events).contains("refused.zip"));
    }

    // ditto that never answers is stopped at its limit.
    void unpackerHangs()
    {
        installOwn("own");
        QVERIFY(QFile::copy(fixture("good"), assets + "/hang.zip") || QFile::exists(assets + "/hang.zip"));
        const QByteArray before = digestOf(installed);
        // Only after installOwn, which needs a working ditto itself. For the same reason the mode
        // is removed before anything is checked.
        Simulation::setState("ditto", "mode", "hang");
        Updater u("hang.zip");
        u.updater.unpackTimeout = 1;
        u.install();
        QFile::remove(Simulation::statePath("ditto", "mode"));
        verifyFailure(u, QStringLiteral("Die heruntergeladene Datei enthält kein Clearnook."), before);
    }

    // An old version the Trash does not take stays aside, whole, in the installation's folder,
    // which is kept: it is the only way back. The new one is installed all the same.
    void theOldVersionStaysAsideWhenTheTrashRefusesIt()
    {
        installOwn("own");
        const QByteArray before = digestOf(installed);
        QVERIFY(QFile::copy(fixture("good"), assets + "/aside.zip") || QFile::exists(assets + "/aside.zip"));
        const QString trash = QStringLiteral("/Users/anna/.Trash");
        // 0500 lets the owner list and enter the Trash but add nothing, so the move into it fails.
        // The rights come back straight after the installation, before a check can return.
        QVERIFY(::chmod(QFile::encodeName(trash).constData(), 0500) == 0);
        Updater u("aside.zip");
        u.install();
        ::chmod(QFile::encodeName(trash).constData(), 0700);

        QCOMPARE(u.updater.message(), QString());
        QCOMPARE(u.relaunched, std::optional<QString>(installed));
        QCOMPARE(versionAt(installed), QStringLiteral("0.2.0"));
        QVERIFY(!QFile::exists(trash + "/Clearnook.app"));
        const QStringList folders = installationFolders();
        QCOMPARE(folders.size(), 1);
        const QString folder = perUserTemporary + "/" + folders.first();
        QStringList aside;
        // Searched at any depth, so the test does not depend on where in the folder the old bundle
        // was put.
        QDirIterator it(folder, {"*.app"}, QDir::Dirs | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString bundle = it.next();
            // Version and digest both have to match: neither a copy of the new release nor a
            // half-moved old one counts.
            if (versionAt(bundle) == QStringLiteral("0.1.0") && digestOf(bundle) == before)
                aside << bundle;
        }
        QCOMPARE(aside.size(), 1);
        // The other tests demand that no such folder exists.
        removeTree(folder);
    }

    // On a Mac without ditto nothing is unpacked; without xattr the installation goes on.
    void withoutATool()
    {
        const bool ditto = QFile::exists("/usr/bin/ditto"), xattr = QFile::exists("/usr/bin/xattr");
        // The test has something to show only where one of the two tools is absent.
        if (ditto && xattr)
            QSKIP("every tool is there");
        if (ditto) {
            installOwn("own");
        } else {
            // Without ditto the installation stops before it looks at the running bundle's content.
            removeTree(installed);
            QVERIFY(TestFiles::writeFile(installed + "/Contents/Info.plist", "<plist/>"));
        }
        QVERIFY(QFile::copy(fixture("good"), assets + "/tool.zip") || QFile::exists(assets + "/tool.zip"));
        const QByteArray before = digestOf(installed);
        Updater u("tool.zip");
        u.install();
        if (!ditto) {
            verifyFailure(u, QStringLiteral("Die heruntergeladene Datei enthält kein Clearnook."), before);
        } else {
            // ditto is there and the case with both was skipped, so xattr is the absent one.
            QCOMPARE(u.updater.message(), QString());
            QCOMPARE(versionAt(installed), QStringLiteral("0.2.0"));
            QCOMPARE(u.relaunched, std::optional<QString>(installed));
        }
    }

    // With nothing offered, nothing happens.
    void nothingOffered()
    {
        // No check is made, so nothing is available. That is why updater.install() is called
        // directly and not u.install(), which checks first.
        Updater u("none.zip");
        QSignalSpy installing(&u.updater, &SelfUpdater::isInstallingChanged);
        QSignalSpy prompt(&u.updater, &SelfUpdater::showPromptChanged);
        finish(u.updater.install());
        // Counting signals also catches a state that goes on and off again, which a look at the
        // end would miss.
        QCOMPARE(installing.count(), 0);
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(u.updater.message(), QString());
    }

    // The relaunch script hands the bundle's path to open as it is, quotes and $(…) included.
    void relaunchScriptPassesThePathUnchanged()
    {
        const QString bundle = QStringLiteral("/Users/anna/Ein \"Test\" $(touch gehackt) `id`.txt");
        QVERIFY(TestFiles::writeFile(bundle, "x"));
        QProcess gone;
        gone.start("/bin/true");
        // Read before waitForFinished(), after which QProcess reports 0. With 0, kill -0 would ask
        // about the shell's own process group, succeed each time and use up the script's whole
        // wait.
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const qsizetype events = TestFiles::readFile(Simulation::eventsPath()).size();
        // After the script text, sh takes the next argument as $0. So the path never becomes part
        // of the script and is not interpreted.
        const Shell::Result result =
            Shell::runBlocking("/bin/sh", {"-c", SelfUpdater::relaunchScript(pid), bundle}, 30);
        QCOMPARE(result.status, 0);
        QVERIFY2(TestFiles::readFile(Simulation::eventsPath()).mid(events).contains(bundle.toUtf8()),
                 TestFiles::readFile(Simulation::eventsPath()).mid(events).constData());
        // The touch in the name would create its file in the shell's working directory, so that is
        // looked at as well as the bundle's folder.
        QVERIFY(!QFile::exists("/Users/anna/gehackt") && !QFile::exists("gehackt"));
    }
};

// Creates a QCoreApplication without a display; fixture() needs it for the executable's folder.
QTEST_GUILESS_MAIN(InstallSimTest)
#include "InstallSimTest.moc"
