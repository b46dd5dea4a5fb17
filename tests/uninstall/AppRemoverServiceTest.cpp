/*
 * Drives AppRemover with its listing, leftover search, process list and quit hooks replaced by
 * lambdas, so the outcomes depend on neither installed nor running applications. Hooks are set
 * before the call that uses them, and finish() takes the asynchronous tasks of scan, loadLeftovers
 * and remove to their end before the results are compared. The matching of processes to an
 * application is table-driven: the data slot supplies identifier, path and signature flag, and the
 * test slot runs them against one fixed process list.
 */
#include "AppRemover.h"
#include "Finish.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

// The service with its scans and the running applications given: the order of the list, the
// leftover cache, which processes belong to an application, and a quit that does not happen.
namespace {

// The name is the last path component without its final four characters, so "/Applications/A.app"
// gives "A". The url therefore has to end in ".app" without a slash behind it.
RemovableApp app(const QString &url, const QString &id, qint64 size)
{
    RemovableApp a;
    a.url = url;
    a.name = url.section('/', -1).chopped(4);
    a.bundleID = id;
    a.size = size;
    return a;
}

RunningApplication running(qint32 pid, const QString &id, const QString &bundle)
{
    RunningApplication r;
    r.pid = pid;
    r.bundleIdentifier = id;
    r.bundlePath = bundle;
    return r;
}

} // namespace

// Qt Test calls the private slots by itself and runs runningInstances once per row of
// runningInstances_data. Every test builds its own AppRemover, so no cache or hook carries over to
// the next.
class AppRemoverServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void scanSortsLargestFirstAndForgetsLeftovers()
    {
        AppRemover remover(nullptr);
        // Two pairs of equal size, listed neither in ascending nor in descending order: the 30s
        // must come before the 10s, and within a pair the sequence stays B, D and A, C.
        const QList<RemovableApp> found = {
            app("/Applications/A.app", "a.b.c", 10), app("/Applications/B.app", "b.b.c", 30),
            app("/Applications/C.app", "c.b.c", 10), app("/Applications/D.app", "d.b.c", 30)};
        remover.appListing = [found] { return found; };
        // Atomic because the search may run on another thread than the one that reads the count.
        std::atomic<int> searches = 0;
        remover.leftoverSearch = [&searches](const RemovableApp &) {
            ++searches;
            // Keeps the first search busy long enough for the second request to arrive while it
            // still runs.
            QThread::msleep(50);
            return QList<Leftover>();
        };
        QVERIFY(!remover.hasScanned());
        finish(remover.scan());
        QVERIFY(remover.hasScanned());
        QVERIFY(!remover.isScanning());
        QStringList order;
        for (const RemovableApp &a : remover.apps())
            order.append(a.name);
        QCOMPARE(order, QStringList({"B", "D", "A", "C"}));

        // One search per application, also when asked again while it runs.
        auto first = remover.loadLeftovers(found[0]);
        // The task is not awaited yet, so loadLeftovers has to enter the url before it first
        // suspends.
        QVERIFY(remover.loadingLeftovers().contains(found[0].url));
        finish(remover.loadLeftovers(found[0]));
        finish(std::move(first));
        finish(remover.loadLeftovers(found[0]));
        // Three requests, one search: the second came during the first, the third after its end
        // and was answered from the stored result.
        QCOMPARE(searches.load(), 1);
        // The search found nothing, yet its empty list is stored under the url. That entry is what
        // tells "searched, no leftovers" from "not searched yet".
        QVERIFY(remover.leftovers().contains(found[0].url));
        QVERIFY(remover.loadingLeftovers().isEmpty());

        // A new scan forgets every search.
        finish(remover.scan());
        QVERIFY(remover.leftovers().isEmpty());
        finish(remover.loadLeftovers(found[0]));
        QCOMPARE(searches.load(), 2);
    }

    void runningInstances_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("signedByApple");
        QTest::addColumn<QList<int>>("expected");
        // The running applications: 1 the app, 2 its helper (prefix), 3 a look-alike without the
        // dot, 4 a helper inside its bundle with its own id, 5 this program, 6 Apple's Notes,
        // 7 another bundle whose path only begins alike, 8 a two-component id, 9 the impostor's own
        // process, 10 a process whose id is a word.
        const QString impostor = "/Users/anna/Applications/Notizen.app";
        // Process 2 is "com.example.editor.Helper" with a small e, so even this row needs a prefix
        // match that ignores case. Process 4 is found by its path alone, and 7 drops out because a
        // slash must follow "Editor.app".
        QTest::newRow("identifier and bundle") << "com.example.Editor"
                                               << "/Applications/Editor.app" << false << QList<int>{1, 2, 4};
        QTest::newRow("case ignored") << "COM.EXAMPLE.editor"
                                      << "/Applications/Editor.app" << false << QList<int>{1, 2, 4};
        // The path reduces to "/Applications/Editor.app". No process has the identifier x.y.z, so
        // 1 and 4 are found by path, while the helper 2, which lives in a bundle of its own, is
        // not.
        QTest::newRow("path standardised") << "x.y.z"
                                           << "/Applications/./Tools/../Editor.app" << false << QList<int>{1, 4};
        // As a prefix, "com.example" would also take in 1 and 2, which belong to a different
        // application.
        QTest::newRow("two components: exactly") << "com.example"
                                                 << "/Applications/None.app" << false << QList<int>{8};
        QTest::newRow("com.apple without signature") << "com.apple"
                                                     << "/Applications/None.app" << false << QList<int>{};
        // An impostor of Apple's namespace reaches only its own process; Notes with Apple's
        // signature reaches Notes.
        QTest::newRow("com.apple.notes unsigned") << "com.apple.notes" << impostor << false << QList<int>{9};
        QTest::newRow("COM.APPLE.NOTES unsigned") << "COM.APPLE.NOTES" << impostor << false << QList<int>{9};
        // Spelled exactly like the identifier of process 6, and still only 9 is reached, through
        // its bundle path.
        QTest::newRow("com.apple.Notes unsigned") << "com.apple.Notes" << impostor << false << QList<int>{9};
        QTest::newRow("com.apple.Notes signed by Apple") << "com.apple.Notes"
                                                         << "/Applications/Notes.app" << true << QList<int>{6, 9};
        // A word is no reverse-DNS name: only what runs from its bundle.
        QTest::newRow("a word") << "loginwindow"
                                << "/Users/anna/Applications/Anmeldung.app" << false << QList<int>{};
        QTest::newRow("empty") << ""
                               << "/Applications/None.app" << false << QList<int>{};
        // Split at its dots this gives three parts, all of them empty, so counting the parts is
        // not enough to accept an identifier.
        QTest::newRow("dot dot") << ".."
                                 << "/Applications/None.app" << false << QList<int>{};
        // Used as a plain prefix this would reach 6 and 9, and the signature flag is true, so only
        // the form of the identifier can rule it out.
        QTest::newRow("hostile") << "com.apple."
                                 << "/Applications/None.app" << true << QList<int>{};
    }

    void runningInstances()
    {
        QFETCH(QString, id);
        QFETCH(QString, url);
        QFETCH(bool, signedByApple);
        QFETCH(QList<int>, expected);
        AppRemover remover(nullptr);
        // Process 5 carries the Editor's identifier. Without this line the first row would yield
        // 1, 2, 4 and 5, and the program would ask itself to quit.
        remover.ownPid = 5;
        remover.runningApplications = [] {
            return QList<RunningApplication>{
                running(1, "com.example.Editor", "/Applications/Editor.app"),
                running(2, "com.example.editor.Helper", "/Applications/EditorHelper.app"),
                running(3, "com.example.EditorPro", "/Applications/EditorPro.app"),
                running(4, "org.other.helper", "/Applications/Editor.app/Contents/Library/LoginItems/H.app"),
                running(5, "com.example.Editor", "/Applications/Clearnook.app"),
                running(6, "com.apple.Notes", "/Applications/Notes.app"),
                running(7, "org.other", "/Applications/Editor.application"),
                running(8, "com.example", "/Applications/Example.app"),
                running(9, "com.apple.notes", "/Users/anna/Applications/Notizen.app"),
                running(10, "loginwindow", "/System/Library/CoreServices/loginwindow.app"),
            };
        };
        QList<int> pids;
        for (const RunningApplication &r : remover.runningInstances(app(url, id, 0), signedByApple))
            pids.append(r.pid);
        // Lists are compared element by element, so the result must also keep the order of
        // runningApplications.
        QCOMPARE(pids, expected);
    }

    // An application that ignores the request: 20 checks, the quit text, nothing touched.
    void quitIgnored()
    {
        AppRemover remover(nullptr);
        // The process never ends in this test, so remove() waits through every check; a short
        // interval keeps that brief.
        remover.quitCheckIntervalMs = 5;
        remover.runningApplications = [] {
            return QList<RunningApplication>{running(1, "com.example.Editor", "/Applications/Editor.app")};
        };
        int requests = 0;
        int checks = 0;
        // The comma expression counts the call and then returns true: the request is accepted, but
        // isTerminated below keeps answering false.
        remover.terminate = [&requests](const RunningApplication &) { return ++requests, true; };
        remover.isTerminated = [&checks](const RunningApplication &) { return ++checks, false; };
        const RemovableApp editor = app("/Applications/Editor.app", "com.example.Editor", 1);
        remover.setApps({editor});
        QSignalSpy busy(&remover, &AppRemover::isRemovingChanged);
        QVERIFY(!finish(remover.remove(editor, {}, true)));
        QCOMPARE(requests, 1);
        // An exact count, so a change to the number of polls, or one more isTerminated call
        // anywhere in remove(), shows up here.
        QCOMPARE(checks, 21);
        QCOMPARE(remover.message(), AppRemover::quitText("Editor"));
        QCOMPARE(remover.apps().size(), 1);
        QVERIFY(!remover.isRemoving());
        // One change to busy and one back. Together with isRemoving() being false at the end, this
        // shows that the failed quit releases the busy state.
        QCOMPARE(busy.count(), 2);
    }
};

QTEST_GUILESS_MAIN(AppRemoverServiceTest)
#include "AppRemoverServiceTest.moc"
