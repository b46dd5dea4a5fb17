#include "AppRemover.h"
#include "ByteText.h"
#include "ChangedAfterScan.h"
#include "Finish.h"
#include "MalwareScanner.h"
#include "PropertyList.h"
#include "RunningApplications.h"
#include "Shell.h"
#include "Simulation.h"
#include "StandInApps.h"
#include "TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs as anna inside a minimal sample Mac: removals with the stand-in applications, launchctl,
// pkgutil, the administrator runner, the Trash and the file system's own refusals.
namespace {

const QString home = QStringLiteral("/Users/anna");
const QString trash = home + QStringLiteral("/.Trash");
const QString library = home + QStringLiteral("/Library");

void state(const QString &facility, const QString &key, const QString &value)
{
    if (value.isEmpty())
        QFile::remove(Simulation::statePath(facility, key));
    else
        QVERIFY(Simulation::setState(facility, key, value).isEmpty());
}

// Runs a setup script as the sandbox's root.
void asRoot(const QString &script)
{
    state("admin", "password", "given");
    const AdminRun run = QCoro::waitFor(AdminScripts::run(script));
    QVERIFY2(run.outcome == AdminOutcome::Done, qPrintable(run.message));
}

QString q(const QString &text) { return AdminScripts::quote(text); }

uint ownerOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uint(-1);
}

QByteArray events() { return TestFiles::readFile(Simulation::eventsPath()); }

// An application bundle whose executable is the stand-in application.
RemovableApp makeApp(const QString &path, const QString &id, bool launch = false)
{
    const QString name = QFileInfo(path).completeBaseName();
    QDir().mkpath(path + "/Contents/MacOS");
    PropertyList::writeFile(path + "/Contents/Info.plist",
                            QVariantMap{{"CFBundleIdentifier", id},
                                        {"CFBundleExecutable", name},
                                        {"CFBundleName", name},
                                        {"CFBundleShortVersionString", "1.0"}},
                            PropertyList::Format::Xml);
    QFile::copy("/Applications/Tidbit.app/Contents/MacOS/Tidbit", path + "/Contents/MacOS/" + name);
    if (launch) {
        const qint64 offset = StandInApps::eventsEnd();
        Shell::runBlocking("/usr/bin/open", {path});
        if (!StandInApps::waitUntilStarted(offset, id))
            qWarning() << "not started:" << id;
    }
    // With what the scan saw of it, as AppRemover::scan keeps it.
    RemovableApp app = AppRemoverScan::apps({path}, AppRemoverScan::ownBundleID()).value(0);
    app.seen = FileManager::identityOf(app.url);
    return app;
}

QStringList trashNames(const QString &prefix)
{
    QStringList found;
    for (const QString &name :
         QDir(trash).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(prefix))
            found.append(name);
    }
    return found;
}

QStringList packages()
{
    return Shell::runBlocking("/usr/sbin/pkgutil", {"--pkgs"}).out.split('\n', Qt::SkipEmptyParts);
}

QString receipt(const QString &id)
{
    return QStringLiteral("printf '%s' '<plist><dict><key>PackageIdentifier</key><string>%1</string>"
                          "<key>InstallPrefixPath</key><string>/</string></dict></plist>' > "
                          "/private/var/db/receipts/%1.plist; printf 'Applications/X.app\\n' > "
                          "/private/var/db/receipts/%1.bom")
        .arg(id);
}

// The leftover search as for a developer's signed application: the minimal sample signs nothing,
// and without a trusted signature an identifier names only its container.
QList<Leftover> signedLeftovers(const RemovableApp &app)
{
    AppRemoverScan::Places places = AppRemoverScan::Places::current();
    places.signature = [](const QString &) {
        AppRemoverScan::AppSignature signature;
        signature.trusted = true;
        return signature;
    };
    return AppRemoverScan::leftovers(app, places);
}

// The leftovers with what the search saw of each, as AppRemover::loadLeftovers keeps it.
QList<Leftover> search(const RemovableApp &app)
{
    QList<Leftover> found = signedLeftovers(app);
    for (Leftover &item : found) {
        if (!item.isReceipt())
            item.seen = FileManager::identityOf(item.url);
    }
    return found;
}

} // namespace

Q_DECLARE_METATYPE(ChangedAfterScan::Change)

class UninstallSimTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(::getuid(), uid_t(501));
        QCOMPARE(QDir::homePath(), home);
        asRoot("mkdir -p /private/var/db/receipts /Library/LaunchDaemons /Library/LaunchAgents "
               "'/Library/Application Support'");
    }

    void cleanup()
    {
        AdminScripts::afterAside.clear();
        AdminScripts::testStep = QStringLiteral("aside");
        AdminScripts::timeLimit = 300;
        for (const char *key : {"password", "delay"})
            state("admin", key, {});
        state("pkgutil", "forget", {});
        state("launchctl", "bootout", {});
    }

    // The whole road into the Trash: the running helper quits, the user's agent and the system's
    // daemon are booted out, user items go with her rights and system items behind the password,
    // the receipt is forgotten, the container's link to the documents stays a link.
    void intoTheTrashWithPassword()
    {
        const RemovableApp app = makeApp(home + "/Applications/Editor.app", "com.example.editor");
        makeApp(home + "/Applications/Editor.app/Contents/Library/LoginItems/EditorHelper.app",
                "com.example.editor.helper", true);
        const QString agent = library + "/LaunchAgents/com.example.editor.agent.plist";
        QVERIFY(TestFiles::writeFile(agent, "<plist/>"));
        QVERIFY(TestFiles::writeFile(library + "/Preferences/com.example.editor.plist"));
        QVERIFY(TestFiles::writeFile(library + "/Preferences/com.example.editorpro.plist"));
        const QString container = library + "/Containers/com.example.editor";
        QVERIFY(TestFiles::writeFile(container + "/" + AppRemoverScan::containerMetadata));
        QVERIFY(TestFiles::writeFile(container + "/Data/Library/Preferences/com.example.editor.plist"));
        QVERIFY(QFile::link(home + "/Documents", container + "/Data/Documents"));
        QVERIFY(TestFiles::writeFile(home + "/Documents/Brief.txt", "keep"));
        asRoot("printf x > /Library/LaunchDaemons/com.example.editor.daemon.plist; mkdir -p "
               "'/Library/Application Support/Editor'; printf x > '/Library/Application Support/Editor/a'; "
               + receipt("com.example.editor.pkg") + "; " + receipt("com.example.editorpro.pkg"));

        const QList<Leftover> found = search(app);
        QCOMPARE(found.size(), 6);
        const QByteArray before = events();
        state("admin", "password", "given");
        AppRemover remover(nullptr);
        remover.setApps({app});
        QVERIFY(finish(remover.remove(app, found, false)));

        const QByteArray log = events().mid(before.size());
        QVERIFY2(log.contains("\tapp\tquit\tcom.example.editor.helper\n"), log.constData());
        QVERIFY(log.contains("\tlaunchctl\tbootout\tgui/501/com.example.editor.agent\t501\n"));
        QVERIFY(log.contains("\tlaunchctl\tbootout\tsystem/com.example.editor.daemon\t0\n"));
        QVERIFY(log.contains("\tpkgutil\tforget\tcom.example.editor.pkg\n"));
        QVERIFY(!packages().contains("com.example.editor.pkg"));
        QVERIFY(packages().contains("com.example.editorpro.pkg"));
        for (const Leftover &item : found)
            QVERIFY2(!TestFiles::exists(item.url), qPrintable(item.url));
        QVERIFY(!TestFiles::exists(app.url));
        QVERIFY(TestFiles::exists(library + "/Preferences/com.example.editorpro.plist"));
        QCOMPARE(TestFiles::readFile(home + "/Documents/Brief.txt"), QByteArray("keep"));
        QCOMPARE(trashNames("Editor.app"), QStringList{"Editor.app"});
        const QStringList moved = trashNames("Editor ");
        QCOMPARE(moved.size(), 1);
        QCOMPARE(ownerOf(trash + "/" + moved.first() + "/a"), 501u);
        QVERIFY(remover.apps().isEmpty());
        qint64 freed = app.size;
        for (const Leftover &item : found)
            freed += item.size.value_or(0);
        QCOMPARE(remover.message(), QStringLiteral("Editor ist samt 6 Resten im Papierkorb (%1). Frei wird der Platz, "
                                                   "sobald du den Papierkorb leerst.")
                                        .arg(byteText(freed)));
    }

    // For good: the container is emptied down to its metadata and stays, uncounted; a link
    // inside it goes as a link.
    void permanentlyWithContainer()
    {
        const RemovableApp app = makeApp(home + "/Applications/Sketch Pad.app", "com.example.sketchpad");
        const QString container = library + "/Containers/com.example.sketchpad";
        QVERIFY(TestFiles::writeFile(container + "/" + AppRemoverScan::containerMetadata));
        QVERIFY(TestFiles::writeFile(container + "/Data/x", "data"));
        QVERIFY(QFile::link(home + "/Documents", container + "/Data/Documents"));
        QVERIFY(TestFiles::writeFile(home + "/Documents/Plan.txt", "keep"));
        const QList<Leftover> found = search(app);
        QCOMPARE(found.size(), 1);
        AppRemover remover(nullptr);
        QVERIFY(finish(remover.remove(app, found, true)));
        QVERIFY(!TestFiles::exists(app.url));
        QCOMPARE(QDir(container).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{AppRemoverScan::containerMetadata});
        QCOMPARE(TestFiles::readFile(home + "/Documents/Plan.txt"), QByteArray("keep"));
        QVERIFY(remover.message()->startsWith("Sketch Pad ist restlos deinstalliert – samt 1 Resten. "));
    }

    void quitting_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("quits") << "quit" << true;
        QTest::newRow("quits late") << "delay 1" << true;
        QTest::newRow("ignores") << "ignore" << false;
        QTest::newRow("refuses") << "refused" << false;
    }

    // An application that does not quit is left as it was, with everything around it.
    void quitting()
    {
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        const QString id = "com.example.quit-" + QString(QTest::currentDataTag()).replace(' ', '-');
        const QString path = home + "/Applications/Quitter " + QTest::currentDataTag() + ".app";
        state("quit", id, answer);
        const RemovableApp app = makeApp(path, id, true);
        QVERIFY(TestFiles::writeFile(library + "/Preferences/" + id + ".plist"));
        const QList<Leftover> found = search(app);
        QCOMPARE(found.size(), 1);
        AppRemover remover(nullptr);
        // The page hears what the removal waits for, while it waits and no longer.
        QStringList waits;
        QObject::connect(&remover, &AppRemover::quitWaitChanged, &remover, [&] { waits << remover.quitWait(); });
        QCOMPARE(finish(remover.remove(app, found, false)), removed);
        QCOMPARE(TestFiles::exists(path), !removed);
        QCOMPARE(TestFiles::exists(found.first().url), !removed);
        if (answer != "quit")
            QCOMPARE(waits, (QStringList{"Warte, bis " + app.name + " beendet ist …", QString()}));
        QCOMPARE(remover.quitWait(), QString());
        if (!removed) {
            QCOMPARE(remover.message(), AppRemover::quitText(app.name));
            for (const RunningApplication &running : RunningApplications::withBundleIdentifier(id))
                RunningApplications::ProcessHandle::open(running)->kill();
        }
        state("quit", id, {});
    }

    // A root bundle with the password cancelled: only the administrator text, and nothing gone.
    // With the password refused by a script that fails instead, no administrator text.
    void rootBundle_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "cancel" << AppRemover::passwordText("Store");
        QTest::newRow("given") << "given" << QString();
    }

    void rootBundle()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        const QString path = "/Applications/Store " + QString(QTest::currentDataTag()) + ".app";
        asRoot(QStringLiteral("mkdir -p %1/Contents && cp /Applications/Tidbit.app/Contents/Info.plist %1/Contents/")
                   .arg(q(path)));
        RemovableApp app;
        app.url = path;
        app.name = "Store";
        app.bundleID = "com.example.store";
        app.seen = FileManager::identityOf(path);
        state("admin", "password", password);
        AppRemover remover(nullptr);
        remover.setApps({app});
        const bool gone = finish(remover.remove(app, {}, false));
        QCOMPARE(gone, password == "given");
        if (gone) {
            QVERIFY(!TestFiles::exists(path));
            QVERIFY(remover.message()->startsWith("Store ist samt 0 Resten im Papierkorb"));
        } else {
            QCOMPARE(remover.message(), message);
            QVERIFY(TestFiles::exists(path));
            QCOMPARE(remover.apps().size(), 1);
        }
    }

    // Password cancelled while the bundle went with her rights: the administrator text, then what
    // is left; a receipt that pkgutil only claims to forget is left too.
    void systemLeftoversLeft_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("forget");
        QTest::newRow("password cancelled") << "cancel" << QString();
        QTest::newRow("pkgutil lies") << "given"
                                      << "lie";
    }

    void systemLeftoversLeft()
    {
        QFETCH(QString, password);
        QFETCH(QString, forget);
        const QString tag = QString(QTest::currentDataTag()).section(' ', 0, 0);
        const QString id = "com.example.left" + tag;
        const RemovableApp app = makeApp(home + "/Applications/Left" + tag + ".app", id);
        asRoot(receipt(id));
        const QList<Leftover> found = search(app);
        QCOMPARE(found.size(), 1);
        state("admin", "password", password);
        state("pkgutil", "forget", forget);
        AppRemover remover(nullptr);
        QVERIFY(finish(remover.remove(app, found, false)));
        const QString left =
            QStringLiteral("Left%1 ist entfernt, aber 1 Rest ist noch da:\n/private/var/db/receipts/%2.plist")
                .arg(tag, id);
        QCOMPARE(remover.message(), password == "cancel" ? AppRemover::adminText() + "\n\n" + left : left);
        QVERIFY(packages().contains(id));
    }

    // What her rights cannot remove stays, with the first two reasons; a container she may not
    // open adds the Full Disk Access hint.
    void refusedByTheFileSystem()
    {
        const RemovableApp app = makeApp(home + "/Applications/Locked.app", "com.example.locked");
        for (const char *folder : {"Application Support/Locked", "Caches/com.example.locked", "Logs/Locked"}) {
            QVERIFY(TestFiles::writeFile(library + "/" + folder + "/inner/x"));
            QVERIFY(QFile::setPermissions(library + "/" + folder + "/inner", QFile::ReadOwner | QFile::ExeOwner));
        }
        const QString container = library + "/Containers/com.example.locked";
        QVERIFY(TestFiles::writeFile(container + "/Data/x"));
        QVERIFY(::chmod(QFile::encodeName(container + "/Data").constData(), 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(container).constData(), 0500) == 0);
        const QList<Leftover> found = search(app);
        QCOMPARE(found.size(), 4);
        AppRemover remover(nullptr);
        QVERIFY(finish(remover.remove(app, found, true)));
        const QString text = *remover.message();
        QVERIFY2(text.startsWith("Locked ist entfernt, aber 4 Reste sind noch da:\n~/Library/"), qPrintable(text));
        QVERIFY(text.contains("\n\nApp-Container schützt macOS besonders."));
        QVERIFY2(
            text.contains(QRegularExpression("\n\nGrund: [^:;]+: „[^“]+“ konnte nicht entfernt werden, da du nicht die "
                                             "nötigen Zugriffsrechte hast\\. \\(NSPOSIXErrorDomain 13\\); [^;]+\\)$")),
            qPrintable(text));
        ::chmod(QFile::encodeName(container).constData(), 0700);
        ::chmod(QFile::encodeName(container + "/Data").constData(), 0700);
        for (const char *folder : {"Application Support/Locked", "Caches/com.example.locked", "Logs/Locked"})
            QFile::setPermissions(library + "/" + folder + "/inner",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A leftover that changed between the search and the click: a link in its place or in its
    // folder's, another entry of its name, a FIFO; and a container that became a link before it is
    // emptied for good. It stays and is named; what a link leads to is untouched; the application
    // goes all the same.
    void changedAfterTheSearch_data()
    {
        using ChangedAfterScan::Change;
        QTest::addColumn<int>("row");
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("container");
        int row = 0;
        for (const Change change :
             {Change::ItemIsLink, Change::ReplacedBySameName, Change::ReplacedByFifo, Change::AncestorIsLink})
            QTest::addRow("cache, %s", ChangedAfterScan::nameOf(change)) << row++ << change << false;
        QTest::addRow("container, %s", ChangedAfterScan::nameOf(Change::ItemIsLink))
            << row++ << Change::ItemIsLink << true;
    }

    void changedAfterTheSearch()
    {
        using ChangedAfterScan::Change;
        QFETCH(int, row);
        QFETCH(Change, change);
        QFETCH(bool, container);
        const QString documents = home + "/Documents";
        QVERIFY(TestFiles::writeFile(documents + "/Steuer/Beleg.pdf", "Beleg"));
        const QString id = QStringLiteral("com.example.changed%1").arg(row);
        const QString bundle = home + QStringLiteral("/Applications/Geändert %1.app").arg(row);
        makeApp(bundle, id);
        const QString item = container ? library + "/Containers/" + id : library + "/Caches/" + id;
        QVERIFY(TestFiles::writeFile(item + (container ? "/Data/x" : "/Cache.db"), "cache"));

        AppRemover remover(nullptr);
        remover.appListing = [bundle] { return AppRemoverScan::apps({bundle}, AppRemoverScan::ownBundleID()); };
        QCoro::waitFor(remover.scan());
        QCOMPARE(remover.apps().size(), 1);
        const RemovableApp app = remover.apps().first();
        remover.leftoverSearch = signedLeftovers;
        QCoro::waitFor(remover.loadLeftovers(app));
        QList<Leftover> chosen;
        for (const Leftover &leftover : remover.leftovers().value(app.url)) {
            if (leftover.url == item)
                chosen << leftover;
        }
        QCOMPARE(chosen.size(), 1);

        const QString ancestor = QFileInfo(item).path();
        APPLY_CHANGE_AFTER_SCAN(change, item, ancestor, documents + "/Steuer", documents);
        const auto before = ChangedAfterScan::fingerprint(documents);

        {
            const ChangedAfterScan::LoggedWarnings warnings;
            QVERIFY(finish(remover.remove(app, chosen, container)));
        }
        if (change == Change::AncestorIsLink) {
            QFile::remove(ancestor);
            QFile::rename(ancestor + ".scanned", ancestor);
        }

        QVERIFY(!TestFiles::exists(bundle));
        QCOMPARE(ChangedAfterScan::fingerprint(documents), before);
        QVERIFY2(ChangedAfterScan::LoggedWarnings::skipped(item), qPrintable(ChangedAfterScan::LoggedWarnings::text()));
        if (change != Change::AncestorIsLink) {
            QVERIFY(TestFiles::exists(item));
            const QString text = remover.message().value_or(QString());
            QVERIFY2(text.contains(AppRemover::tildePath(item)), qPrintable(text));
        }
    }

    // Root's bundle in a folder of hers: while the password dialog is open she makes the folder a
    // link to /Applications. The guarded line finds another folder and skips; the bundle of the
    // same name in /Applications survives.
    void linkPlantedDuringThePrompt()
    {
        const QString games = home + "/Applications/Spiele";
        QVERIFY(QDir().mkpath(games));
        asRoot(QStringLiteral("for d in %1 /Applications/Solitaire.app; do mkdir -p \"$d/Contents\" && cp "
                              "/Applications/Tidbit.app/Contents/Info.plist \"$d/Contents/\"; done")
                   .arg(q(games + "/Solitaire.app")));
        RemovableApp app;
        app.url = games + "/Solitaire.app";
        app.name = "Solitaire";
        app.bundleID = "com.example.solitaire";
        app.seen = FileManager::identityOf(app.url);
        state("admin", "password", "given");
        state("admin", "delay", "2");
        const QByteArray before = events();
        std::atomic<bool> planted = false;
        std::thread attacker([&] {
            for (int i = 0; i < 400 && !events().mid(before.size()).contains("\tosascript\tadmin\t"); ++i)
                QThread::msleep(25);
            planted = ::rename(QFile::encodeName(games).constData(), QFile::encodeName(games + ".alt").constData()) == 0
                      && ::symlink("/Applications", QFile::encodeName(games).constData()) == 0;
        });
        AppRemover remover(nullptr);
        const bool gone = finish(remover.remove(app, {}, true));
        attacker.join();
        QVERIFY(planted);
        QVERIFY(!gone);
        QVERIFY(TestFiles::exists("/Applications/Solitaire.app/Contents/Info.plist"));
        QVERIFY(TestFiles::exists(games + ".alt/Solitaire.app"));
        QCOMPARE(remover.message(), QStringLiteral("Solitaire konnte nicht entfernt werden."));
        QFile::remove(games);
    }

    // Root's bundle in /Applications, which administrators may rename in: while the password
    // dialog is open, another program of hers renames it aside and puts a folder or a file of hers
    // in its place, or nothing. The root script checks what it finds against the scan and leaves
    // hers as it is; the removal says the application could not be removed, and the system
    // leftover chosen with it is still removed.
    void rootSideActsOnWhatWasScanned_data()
    {
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<QString>("inItsPlace");
        for (const bool permanently : {true, false}) {
            for (const char *inItsPlace : {"a folder", "a file", "nothing"})
                QTest::addRow("%s, %s of hers in its place", permanently ? "for good" : "into the Trash", inItsPlace)
                    << permanently << QString::fromLatin1(inItsPlace);
        }
    }

    void rootSideActsOnWhatWasScanned()
    {
        QFETCH(bool, permanently);
        QFETCH(QString, inItsPlace);
        const bool folder = inItsPlace == QLatin1String("a folder");
        const bool nothing = inItsPlace == QLatin1String("nothing");
        static int row = 0;
        const QString name = QStringLiteral("Tausch %1").arg(++row);
        const QString bundle = "/Applications/" + name + ".app";
        const QString support = "/Library/Application Support/" + name;
        asRoot(QStringLiteral("mkdir -p %1/Contents %2 && cp /Applications/Tidbit.app/Contents/Info.plist "
                              "%1/Contents/ && printf data > %2/data")
                   .arg(q(bundle), q(support)));
        const QString documents = home + "/Documents/Meine Arbeit " + QString::number(row);
        const QString theirs = folder ? documents : documents + "/Notiz.txt";
        QVERIFY(TestFiles::writeFile(documents + "/Notiz.txt", "Entwurf"));
        QVERIFY(TestFiles::writeFile(documents + "/Kapitel/eins.txt", "Kapitel eins"));

        RemovableApp app;
        app.url = bundle;
        app.name = name;
        app.bundleID = "com.example.tausch" + QString::number(row);
        app.seen = FileManager::identityOf(bundle);
        Leftover leftover;
        leftover.url = support;
        leftover.kind = Leftover::Kind::file();
        leftover.needsAdmin = true;
        leftover.seen = FileManager::identityOf(support);

        const auto prints = ChangedAfterScan::entryPrint(theirs);
        state("admin", "password", "given");
        state("admin", "delay", "2");
        const QByteArray before = events();
        std::atomic<bool> swapped = false;
        std::thread other([&] {
            for (int i = 0; i < 400 && !events().mid(before.size()).contains("\tosascript\tadmin\t"); ++i)
                QThread::msleep(25);
            swapped =
                ::rename(QFile::encodeName(bundle).constData(), QFile::encodeName(bundle + ".scanned").constData()) == 0
                && (nothing
                    || ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(bundle).constData()) == 0);
        });
        AppRemover remover(nullptr);
        remover.setApps({app});
        const bool gone = finish(remover.remove(app, {leftover}, permanently));
        other.join();
        QVERIFY(swapped);

        // Hers is where it was put, unchanged; the scanned bundle is where the other program put it.
        QVERIFY(!gone);
        QCOMPARE(remover.message(), name + " konnte nicht entfernt werden.");
        QCOMPARE(remover.apps().size(), 1);
        if (!nothing)
            QCOMPARE(ownerOf(bundle), 501u);
        QVERIFY(TestFiles::exists(bundle + ".scanned/Contents/Info.plist"));
        QVERIFY(trashNames(name + ".app").isEmpty());
        QVERIFY(QDir("/Applications").entryList({".clearnook.*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        // The rest of the selection is done.
        QVERIFY(!TestFiles::exists(support));
        QCOMPARE(trashNames(name + " ").size(), permanently ? 0 : 1);
        QCOMPARE(ChangedAfterScan::entryPrint(bundle), nothing ? decltype(prints)() : prints);
        asRoot(QStringLiteral("rm -rf %1 %2").arg(q(bundle), q(bundle + ".scanned")));
    }

    // A leftover folder acts as what it held at the search: her documents moved into it after the
    // search (root's leftover an installer gave her, during the password dialog; her own leftover,
    // before the click) stay where they are with the folder, outside the Trash, and the folder is
    // named as a rest; the application goes all the same. A root line cut short by the time limit
    // counts nothing as removed, and the next administrator script puts the folder back whole.
    void aLeftoverActsAsWhatItHeld_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<bool>("cutShort");
        for (const bool permanently : {true, false}) {
            const char *how = permanently ? "for good" : "into the Trash";
            QTest::addRow("%s, hers moved into root's leftover", how) << true << permanently << false;
            QTest::addRow("%s, hers moved into her leftover", how) << false << permanently << false;
            QTest::addRow("%s, root's line cut short", how) << true << permanently << true;
        }
    }

    void aLeftoverActsAsWhatItHeld()
    {
        QFETCH(bool, root);
        QFETCH(bool, permanently);
        QFETCH(bool, cutShort);
        static int row = 0;
        const QString n = QString::number(++row);
        const QString id = QStringLiteral("com.example.rest") + n;
        const QString bundle = home + QStringLiteral("/Applications/Rest %1.app").arg(n);
        makeApp(bundle, id);
        const QString item =
            (root ? QStringLiteral("/Library") : library) + QStringLiteral("/Application Support/") + id;
        if (root)
            asRoot(QStringLiteral("mkdir -p %1 && head -c 20000 /dev/urandom > %1/data && chown -R 501:20 %1")
                       .arg(q(item)));
        else
            QVERIFY(TestFiles::writeFile(item + "/data", QByteArray(20000, 'd')));
        const QString documents = home + "/Documents/Steuer " + n;
        QVERIFY(TestFiles::writeFile(documents + "/Beleg.pdf", "Beleg"));
        const auto theirs = ChangedAfterScan::entryPrint(documents);
        const auto scannedPrint = ChangedAfterScan::entryPrint(item);

        AppRemover remover(nullptr);
        remover.appListing = [bundle] { return AppRemoverScan::apps({bundle}, AppRemoverScan::ownBundleID()); };
        QCoro::waitFor(remover.scan());
        QCOMPARE(remover.apps().size(), 1);
        const RemovableApp app = remover.apps().first();
        remover.leftoverSearch = signedLeftovers;
        QCoro::waitFor(remover.loadLeftovers(app));
        QList<Leftover> chosen;
        for (const Leftover &leftover : remover.leftovers().value(app.url)) {
            if (leftover.url == item)
                chosen << leftover;
        }
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().needsAdmin, root);

        const QString movedIn = item + "/Steuer";
        std::atomic<bool> moved = false;
        std::thread other;
        state("admin", "password", "given");
        if (cutShort) {
            AdminScripts::afterAside = QStringLiteral("sleep 60");
            AdminScripts::timeLimit = TestTime::scaled(3000) / 1000.0;
        } else if (root) {
            state("admin", "delay", "2");
            const QByteArray before = events();
            other = std::thread([&] {
                for (int i = 0; i < 400 && !events().mid(before.size()).contains("\tosascript\tadmin\t"); ++i)
                    QThread::msleep(25);
                moved = ::rename(QFile::encodeName(documents).constData(), QFile::encodeName(movedIn).constData()) == 0;
            });
        } else {
            // At once: the search's time holds against the file system's coarser stamps.
            moved = QFile::rename(documents, movedIn);
        }
        const bool gone = finish(remover.remove(app, chosen, permanently));
        if (other.joinable())
            other.join();

        QVERIFY(gone);
        QVERIFY(!TestFiles::exists(bundle));
        const QString rest =
            app.name + QStringLiteral(" ist entfernt, aber 1 Rest ist noch da:\n") + AppRemover::tildePath(item);
        const QString text = remover.message().value_or(QString());
        QVERIFY(trashNames(id).isEmpty());
        QVERIFY(trashNames("Steuer").isEmpty());
        if (!cutShort) {
            QVERIFY(moved);
            QVERIFY2(text.startsWith(rest), qPrintable(text));
            QCOMPARE(ChangedAfterScan::entryPrint(movedIn), theirs);
            QVERIFY(
                QDir(QFileInfo(item).path()).entryList({".clearnook.*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
            return;
        }
        QCOMPARE(text,
                 AppRemover::cutShortText() + "\n\n" + rest
                     + "\n\nWas beiseitegelegt blieb, legt Clearnook beim nächsten Start an seinen Platz zurück.");
        QVERIFY(!TestFiles::exists(item));

        // The next administrator script of the program puts it back before anything else.
        AdminScripts::afterAside.clear();
        AdminScripts::timeLimit = 300;
        QCOMPARE(QCoro::waitFor(AdminScripts::run(AdminScripts::guardedScript({}))).outcome, AdminOutcome::Done);
        QCOMPARE(ChangedAfterScan::entryPrint(item), scannedPrint);
        QVERIFY(QDir(QFileInfo(item).path()).entryList({".clearnook.*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    // Her leftover while the application's helper still runs: another program of hers moves her
    // documents in right after the check in place, or through a folder of the leftover it holds
    // open while the leftover is removed for good, and the helper makes the folder again the
    // moment it is gone. Her documents stay hers, outside the Trash; the leftover ends beside its
    // place when it was refused, and the reason says where.
    void aRunningHelperMakesItsFolderAgain_data()
    {
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<bool>("throughHeld"); // moved in through a held folder during the removal
        QTest::newRow("into the Trash") << false << false;
        QTest::newRow("for good") << true << false;
        QTest::newRow("for good, through a held folder given its rights back") << true << true;
    }

    void aRunningHelperMakesItsFolderAgain()
    {
        QFETCH(bool, permanently);
        QFETCH(bool, throughHeld);
        static int row = 0;
        const QString n = QString::number(++row);
        const QString id = QStringLiteral("com.example.helper") + n;
        const QString bundle = home + QStringLiteral("/Applications/Helfer %1.app").arg(n);
        makeApp(bundle, id);
        const QString item = library + QStringLiteral("/Application Support/") + id;
        QVERIFY(TestFiles::writeFile(item + "/data", QByteArray(20000, 'd')));
        QVERIFY(TestFiles::writeFile(item + "/Profile/state", "state"));
        const QString documents = home + "/Documents/Steuer " + n;
        QVERIFY(TestFiles::writeFile(documents + "/Beleg.pdf", "Beleg"));
        const auto theirs = ChangedAfterScan::entryPrint(documents);

        AppRemover remover(nullptr);
        remover.appListing = [bundle] { return AppRemoverScan::apps({bundle}, AppRemoverScan::ownBundleID()); };
        QCoro::waitFor(remover.scan());
        QCOMPARE(remover.apps().size(), 1);
        const RemovableApp app = remover.apps().first();
        remover.leftoverSearch = signedLeftovers;
        QCoro::waitFor(remover.loadLeftovers(app));
        QList<Leftover> chosen;
        for (const Leftover &leftover : remover.leftovers().value(app.url)) {
            if (leftover.url == item)
                chosen << leftover;
        }
        QCOMPARE(chosen.size(), 1);

        const int held = ::open(QFile::encodeName(item + "/Profile").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(held >= 0);
        std::atomic<bool> moved = false;
        // Called on the removal's thread: plain calls only.
        FileManager::whileActing = [&](FileManager::Moment moment, const QString &path) {
            if (path != item)
                return;
            using Moment = FileManager::Moment;
            if (moment == Moment::CheckedInPlace && !throughHeld)
                moved = QFile::rename(documents, item + "/Steuer");
            if (moment == Moment::Moved || moment == Moment::SetAside)
                TestFiles::writeFile(item + "/neu", "neu");
            if (moment == Moment::Locked && throughHeld)
                moved = ::fchmod(held, 0755) == 0
                        && ::renameat(AT_FDCWD, QFile::encodeName(documents).constData(), held, "Steuer") == 0;
        };
        const bool gone = finish(remover.remove(app, chosen, permanently));
        FileManager::whileActing = {};
        ::close(held);

        QVERIFY(gone);
        QVERIFY(moved);
        QVERIFY(!TestFiles::exists(bundle));
        QVERIFY(trashNames(id).isEmpty());
        QVERIFY(trashNames("Steuer").isEmpty());
        const QString beside = id + " (nicht entfernt)";
        const QString now = library + "/Application Support/" + beside;
        QCOMPARE(ChangedAfterScan::entryPrint(now + (throughHeld ? "/Profile/Steuer" : "/Steuer")), theirs);
        QCOMPARE(TestFiles::readFile(now + "/Profile/state"), QByteArray("state"));
        QCOMPARE(TestFiles::readFile(item + "/neu"), QByteArray("neu"));
        const QString text = remover.message().value_or(QString());
        QVERIFY2(text.contains(QStringLiteral("Es liegt jetzt als „%1“ im selben Ordner.").arg(beside)),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("restlos")) && !text.contains(QStringLiteral("samt")));
    }

    // A root file hard-linked into a leftover folder stays root's after the folder is given to
    // her in the Trash.
    void hardLinkKeepsItsOwner()
    {
        const RemovableApp app = makeApp(home + "/Applications/Linker.app", "com.example.linker");
        asRoot("mkdir -p '/Library/Application Support/Linker' /private/var/root-only && printf s > "
               "/private/var/root-only/secret && chmod 600 /private/var/root-only/secret && ln "
               "/private/var/root-only/secret '/Library/Application Support/Linker/secret' && printf x > "
               "'/Library/Application Support/Linker/own'");
        const QList<Leftover> found = search(app);
        QCOMPARE(found.size(), 1);
        state("admin", "password", "given");
        AppRemover remover(nullptr);
        QVERIFY(finish(remover.remove(app, found, false)));
        const QStringList moved = trashNames("Linker ");
        QCOMPARE(moved.size(), 1);
        QCOMPARE(ownerOf(trash + "/" + moved.first()), 501u);
        QCOMPARE(ownerOf(trash + "/" + moved.first() + "/own"), 501u);
        QCOMPARE(ownerOf(trash + "/" + moved.first() + "/secret"), 0u);
        QCOMPARE(ownerOf("/private/var/root-only/secret"), 0u);
    }

    // An unsigned application that calls itself com.apple.notes, and links that pass for
    // applications: Notes keeps running with all its data, and no link is listed or reviewed.
    void impostorAndLinks()
    {
        QVERIFY(QTest::qWaitFor([] { return !RunningApplications::withBundleIdentifier("com.apple.Notes").isEmpty(); },
                                20000));
        const QStringList notesData = {library + "/Containers/com.apple.Notes/Data/notes.db",
                                       library + "/Group Containers/group.com.apple.notes/NoteStore.sqlite",
                                       library + "/Preferences/com.apple.Notes.plist",
                                       library + "/Application Support/Notes/a",
                                       library + "/Application Support/AddressBook/AddressBook-v22.abcddb"};
        for (const QString &path : notesData)
            QVERIFY(TestFiles::writeFile(path, "Apple's"));
        const RemovableApp impostor = makeApp(home + "/Applications/Notizen.app", "COM.APPLE.NOTES");
        QCOMPARE(impostor.bundleID, QStringLiteral("COM.APPLE.NOTES"));
        const RemovableApp copycat = makeApp(home + "/Applications/AddressBook.app", "com.example.addressbook");
        QVERIFY(search(impostor).isEmpty());
        QVERIFY(search(copycat).isEmpty());

        const QByteArray before = events();
        AppRemover remover(nullptr);
        remover.setApps({impostor});
        QVERIFY(finish(remover.remove(impostor, search(impostor), false)));
        QVERIFY(!TestFiles::exists(impostor.url));
        QVERIFY2(!events().mid(before.size()).contains("	quit	"), events().mid(before.size()).constData());
        QVERIFY(!RunningApplications::withBundleIdentifier("com.apple.Notes").isEmpty());
        for (const QString &path : notesData)
            QCOMPARE(TestFiles::readFile(path), QByteArray("Apple's"));

        // Links to Notes in both application folders and a subfolder, and a folder that is a link.
        QVERIFY(QFile::link("/Applications/Notes.app", home + "/Applications/Post.app"));
        QVERIFY(QFile::link("/Applications", home + "/Applications/Alle"));
        asRoot("mkdir -p /Applications/Werkzeuge && ln -s /Applications/Notes.app /Applications/Kurz.app && "
               "ln -s /Applications/Notes.app /Applications/Werkzeuge/Notizblock.app");
        const QStringList bundles = MalwareScanner::applicationBundles();
        for (const QString &link :
             {home + "/Applications/Post.app", home + "/Applications/Alle/Notes.app",
              QStringLiteral("/Applications/Kurz.app"), QStringLiteral("/Applications/Werkzeuge/Notizblock.app")})
            QVERIFY2(!bundles.contains(link), qPrintable(link));
        QVERIFY(bundles.contains("/Applications/Notes.app"));
        for (const RemovableApp &app : AppRemoverScan::apps())
            QVERIFY2(app.name != "Post" && app.name != "Kurz" && app.name != "Notizblock", qPrintable(app.url));
        asRoot("rm -rf /Applications/Werkzeuge /Applications/Kurz.app");
        QFile::remove(home + "/Applications/Post.app");
        QFile::remove(home + "/Applications/Alle");
        QDir(home + "/Applications/AddressBook.app").removeRecursively();
    }

    // Apple's data, with Apple's programs at their macOS paths: strangers named or identified like
    // them are offered none of it, by any rule; through the removal with the password, the Mac's
    // network configuration stays.
    void applesDataToNoStranger()
    {
        asRoot(
            "mkdir -p /Library/Preferences/SystemConfiguration /System/Library/CoreServices/loginwindow.app/Contents "
            "/System/Library/LaunchAgents && "
            "printf x > /Library/Preferences/SystemConfiguration/preferences.plist && "
            "printf '%s' '<plist><dict><key>CFBundleIdentifier</key><string>com.apple.loginwindow</string>"
            "<key>CFBundleExecutable</key><string>loginwindow</string></dict></plist>' > "
            "/System/Library/CoreServices/loginwindow.app/Contents/Info.plist && "
            "printf '%s' '<plist><dict><key>Label</key><string>com.apple.videosubscriptionsd</string>"
            "<key>Program</key><string>/System/Library/PrivateFrameworks/VideoSubscriberAccount.framework/"
            "Versions/A/videosubscriptionsd</string></dict></plist>' > "
            "/System/Library/LaunchAgents/com.apple.videosubscriptionsd.plist");
        const QStringList applesData = {"/Library/Preferences/SystemConfiguration/preferences.plist",
                                        library + "/Preferences/MobileMeAccounts.plist",
                                        library + "/Preferences/loginwindow.plist",
                                        library + "/Caches/CloudKit/a",
                                        library + "/Caches/videosubscriptionsd/a",
                                        library + "/Application Support/Motion/a"};
        for (const QString &path : applesData.mid(1))
            QVERIFY(TestFiles::writeFile(path, "Apple's"));
        const struct {
            const char *bundle;
            const char *id;
        } strangers[] = {
            {"SystemConfiguration", "SystemConfiguration"},
            {"MobileMeAccounts", "MobileMeAccounts"},
            {"loginwindow", "loginwindow"},
            {"CloudKit", "CloudKit"},
            {"videosubscriptionsd", "com.example.videosubscriptionsd"},
            {"Motion", "com.example.motion"},
        };
        for (const auto &stranger : strangers) {
            const RemovableApp app =
                makeApp(home + "/Applications/" + stranger.bundle + ".app", QString::fromUtf8(stranger.id));
            const QList<Leftover> found = search(app);
            QStringList paths;
            for (const Leftover &item : found)
                paths.append(item.url);
            QVERIFY2(found.isEmpty(), qPrintable(QString::fromUtf8(stranger.bundle) + ": " + paths.join(", ")));
        }

        // The whole road, password given: the stranger goes, the configuration stays.
        const RemovableApp network =
            AppRemoverScan::apps({home + "/Applications/SystemConfiguration.app"}, AppRemoverScan::ownBundleID())
                .value(0);
        QCOMPARE(network.bundleID, QStringLiteral("SystemConfiguration"));
        state("admin", "password", "given");
        AppRemover remover(nullptr);
        remover.setApps({network});
        QVERIFY(finish(remover.remove(network, search(network), false)));
        QVERIFY(!TestFiles::exists(network.url));
        for (const QString &path : applesData)
            QVERIFY2(TestFiles::exists(path), qPrintable(path));

        for (const char *bundle : {"MobileMeAccounts", "loginwindow", "CloudKit", "videosubscriptionsd", "Motion"})
            QDir(home + "/Applications/" + bundle + ".app").removeRecursively();
    }

    // The list of the tree: the sample's applications with their dates, never an Apple app the
    // uninstaller protects.
    void listsTheTree()
    {
        AppRemover remover(nullptr);
        QCoro::waitFor(remover.scan());
        QStringList names;
        for (const RemovableApp &app : remover.apps())
            names.append(app.name);
        QVERIFY2(names.contains("Tidbit") && names.contains("Notes"), qPrintable(names.join(", ")));
        for (const RemovableApp &app : remover.apps()) {
            if (app.name == "Tidbit")
                QVERIFY(app.lastUsed.has_value());
        }
    }

    // The root side at the moments that matter, each ending where she sees it and told truly: a
    // root bundle whose script is cut short after its password is named as left, never as a
    // password not given, and the next scan shows it again with its size, also when a reinstall
    // took its name meanwhile, so that it can be removed; a leftover refused for her documents
    // meets its name made again at once and is named where it lies beside it; leftovers already
    // gone count as removed.
    void rootSideEndsWhereSheSeesIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("permanently");
        QTest::newRow("bundle, script cut short, for good") << "cut short" << true;
        QTest::newRow("bundle, script cut short, reinstalled before the next scan") << "reinstalled" << false;
        QTest::newRow("leftover refused, its name made again at once") << "remade" << true;
        QTest::newRow("leftovers already gone") << "gone" << true;
    }

    void rootSideEndsWhereSheSeesIt()
    {
        QFETCH(QString, change);
        QFETCH(bool, permanently);
        static int row = 0;
        const QString n = QString::number(++row);
        const QString name = "Abbruch " + n;
        const QString id = "com.example.abbruch" + n;
        const bool rootBundle = change == "cut short" || change == "reinstalled";
        const QString bundle =
            (rootBundle ? QStringLiteral("/Applications/") : home + "/Applications/") + name + ".app";
        const QString support = "/Library/Application Support/" + id;
        const QString cache = library + "/Caches/" + id;
        const QString work = home + "/Documents/Vertrag " + n;
        QVERIFY(TestFiles::writeFile(work + "/Vertrag.pdf", "Vertrag"));
        const auto theirs = ChangedAfterScan::entryPrint(work);
        if (rootBundle) {
            asRoot(
                QStringLiteral("mkdir -p %1/Contents/MacOS && printf '%s' '<plist><dict><key>CFBundleIdentifier</key>"
                               "<string>%2</string></dict></plist>' > %1/Contents/Info.plist && head -c 300000 "
                               "/dev/urandom > %1/Contents/MacOS/x")
                    .arg(q(bundle), id));
        } else {
            makeApp(bundle, id);
            asRoot(QStringLiteral("mkdir -p %1 && head -c 20000 /dev/urandom > %1/data && chown -R 501:20 %1")
                       .arg(q(support)));
            QVERIFY(TestFiles::writeFile(cache + "/data", "cache"));
        }

        AppRemover remover(nullptr);
        remover.appListing = [bundle] { return AppRemoverScan::apps({bundle}, AppRemoverScan::ownBundleID()); };
        QCoro::waitFor(remover.scan());
        QCOMPARE(remover.apps().size(), 1);
        const RemovableApp app = remover.apps().first();
        remover.leftoverSearch = signedLeftovers;
        QCoro::waitFor(remover.loadLeftovers(app));
        const QList<Leftover> chosen = remover.leftovers().value(app.url);
        QCOMPARE(chosen.size(), rootBundle ? 0 : 2);

        state("admin", "password", "given");
        if (rootBundle) {
            // Her rights cannot move root's bundle: it goes to root, whose script is cut short.
            AdminScripts::testStep = QStringLiteral("locked");
            AdminScripts::afterAside = QStringLiteral("sleep 60");
            AdminScripts::timeLimit = TestTime::scaled(3000) / 1000.0;
        } else if (change == "remade") {
            QVERIFY(QFile::rename(work, support + "/Vertrag"));
            AdminScripts::afterAside = QStringLiteral("mkdir ./%1 && chown 501:20 ./%1").arg(id);
        } else {
            QVERIFY(QDir(cache).removeRecursively());
            asRoot(QStringLiteral("rm -rf %1").arg(q(support)));
        }
        const bool gone = finish(remover.remove(app, chosen, permanently));
        AdminScripts::afterAside.clear();
        AdminScripts::testStep = QStringLiteral("aside");
        AdminScripts::timeLimit = 300;
        const QString text = remover.message().value_or(QString());
        QVERIFY2(!text.contains("Ohne Admin-Passwort"), qPrintable(text));

        if (change == "gone") {
            QVERIFY(gone);
            QVERIFY2(text.startsWith(name + " ist restlos deinstalliert – samt 2 Resten. "), qPrintable(text));
            return;
        }
        if (change == "remade") {
            QVERIFY(gone);
            const QString besideIt = support + " (nicht entfernt)";
            QCOMPARE(text, name + " ist entfernt, aber 1 Rest ist noch da:\n" + besideIt);
            QCOMPARE(ChangedAfterScan::entryPrint(besideIt + "/Vertrag"), theirs);
            QCOMPARE(ownerOf(besideIt), 501u);
            QVERIFY(QDir("/Library/Application Support")
                        .entryList({".clearnook.*"}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
            return;
        }

        // Cut short: the bundle is what is left, and the text says so.
        QVERIFY(!gone);
        QCOMPARE(text,
                 AppRemover::cutShortText() + "\n\n" + name
                     + " konnte nicht entfernt werden. Clearnook legt es beim nächsten Start an seinen Platz zurück.");
        QVERIFY(!TestFiles::exists(bundle));
        QString shownAt = bundle;
        if (change == "reinstalled") {
            asRoot(QStringLiteral("mkdir -p %1/Contents && cp %2 %1/Contents/ && printf neu > %1/Contents/neu")
                       .arg(q(bundle), q("/Applications/Tidbit.app/Contents/Info.plist")));
            shownAt = "/Applications/" + name + " (nicht entfernt).app";
            remover.appListing = [bundle] { return AppRemoverScan::apps({bundle}, AppRemoverScan::ownBundleID()); };
        }
        // The next scan shows it again, with its size, where the next script puts it back.
        QCoro::waitFor(remover.scan());
        RemovableApp again;
        for (const RemovableApp &listed : remover.apps()) {
            if (listed.url == shownAt)
                again = listed;
        }
        QCOMPARE(again.url, shownAt);
        QVERIFY2(again.size >= 300000, qPrintable(QString::number(again.size)));
        QCOMPARE(remover.apps().size(), change == "reinstalled" ? 2 : 1);

        // And it can be removed from there; a reinstalled one stays.
        QCoro::waitFor(remover.loadLeftovers(again));
        QVERIFY(finish(remover.remove(again, {}, permanently)));
        QVERIFY2(remover.message()->startsWith(again.name
                                               + (permanently ? " ist restlos" : " ist samt 0 Resten im Papierkorb")),
                 qPrintable(*remover.message()));
        QVERIFY(!TestFiles::exists(shownAt));
        QVERIFY(QDir("/Applications").entryList({".clearnook.*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        if (change == "reinstalled") {
            QCOMPARE(TestFiles::readFile(bundle + "/Contents/neu"), QByteArray("neu"));
            QCOMPARE(trashNames(name + " (nicht entfernt).app ").size(), 1);
            asRoot(QStringLiteral("rm -rf %1").arg(q(bundle)));
        }
    }
};

QTEST_GUILESS_MAIN(UninstallSimTest)
#include "UninstallSimTest.moc"
