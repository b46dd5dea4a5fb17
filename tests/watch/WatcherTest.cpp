/*
 * Drives SystemWatcher through its two jobs, the low-storage notice and the search for
 * applications that no longer answer, up to the escalating quit. A Rig joins the watcher to a fake
 * host, a fake clock and a list that collects the notices instead of showing them. Tests set the
 * host's state and the stored settings, then either call a check directly or start the watcher and
 * advance the clock. They judge by the notices, by the requests the host recorded and by the
 * watcher's own sets. Settings live in a temporary file that is renewed before every test row.
 */
#include "Defaults.h"
#include "Router.h"
#include "SystemWatcher.h"
#include "Theme.h"
#include "UserDefaults.h"
#include "WatchFakes.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

// Lets a data column hold a QVariant itself, so one column can carry a number, a text, a bool or
// nothing.
Q_DECLARE_METATYPE(QVariant)

namespace {

using Answer = WatcherHost::Answer;

// A watcher over a fake system, a fake clock and a list of the notices it showed.
struct Rig {
    // Member order matters: the clock and the notice list are declared before the watcher that
    // refers to them, so they are destroyed after it.
    FakeClock clock;
    // The watcher's unique_ptr takes ownership of this host below; the raw pointer must not be
    // deleted here.
    FakeHost *host = new FakeHost;
    // Taken from the host before the watcher owns it. Sharing the state lets a test change the
    // system's behaviour in the middle of a run.
    std::shared_ptr<FakeHost::State> system = host->state;
    QList<TopNotice> notices;
    SystemWatcher watcher{std::unique_ptr<WatcherHost>(host), clock,
                          [this](TopNotice notice) { notices.append(std::move(notice)); }};

    // One complete round over the running applications, waited for until its coroutine ends. It
    // works without start, so no timer is involved.
    void pass() { QCoro::waitFor(watcher.checkApps()); }
    void passes(int n)
    {
        for (int i = 0; i < n; ++i)
            pass();
    }
};

} // namespace

class WatcherTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    Defaults *m_defaults = nullptr;

    // An invalid QVariant stands for a key that is absent, so a row can say that nothing was
    // stored.
    void set(const QString &key, const QVariant &value)
    {
        if (value.isValid())
            m_defaults->setValue(key, value);
        else
            m_defaults->remove(key);
    }

private slots:
    // Qt Test calls this before each test function and each of its data rows. Without the new
    // file, the time and figure stored by one row's notice would snooze the next; without the
    // unset variable, the hang hook's test would leak into later starts.
    void init()
    {
        QVERIFY(m_home.isValid());
        delete m_defaults;
        QFile::remove(m_home.filePath(QStringLiteral("defaults.plist")));
        m_defaults = new Defaults(UserDefaults::openAt(m_home.filePath(QStringLiteral("defaults.plist"))));
        Defaults::setShared(m_defaults);
        qunsetenv("CLEARNOOK_HANG_TEST");
    }

    // The low-storage check: thresholds, colours, the snooze, the test switch, the setting, and
    // stored figures that make no sense.
    void lowStorage_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<QVariant>("enabled");
        QTest::addColumn<QVariant>("test");
        QTest::addColumn<QVariant>("lastAgo"); // seconds before now; or a value stored as it is
        QTest::addColumn<QVariant>("lastFree");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("expected"); // "", "orange" or "red"

        // Invalid, and therefore removed from the settings rather than stored.
        const QVariant none;
        // A figure of 0 or below brings no notice, although it lies under the limit.
        QTest::newRow("nothing free") << qint64(0) << none << none << none << none << false << "";
        QTest::newRow("a negative figure") << qint64(-5) << none << none << none << none << false << "";
        // The limit itself is still enough: 15'000'000'000 bytes are silent, one byte less is
        // orange.
        QTest::newRow("exactly the limit") << qint64(15'000'000'000) << none << none << none << none << false << "";
        QTest::newRow("one byte below") << qint64(14'999'999'999) << none << none << none << none << false << "orange";
        // Red begins strictly below 5'000'000'000 bytes; the figure itself is still orange.
        QTest::newRow("5 GB is orange") << qint64(5'000'000'000) << none << none << none << none << false << "orange";
        QTest::newRow("just under 5 GB is red")
            << qint64(4'999'999'999) << none << none << none << none << false << "red";
        // Within the snooze a new notice needs a drop of 3 GB since the last one. From
        // 10'000'000'000 to 7'000'000'001 is 2'999'999'999, one byte short; the next row reaches
        // exactly 3'000'000'000 and shows.
        QTest::newRow("an hour after 10 GB, 3 GB less minus one byte")
            << qint64(7'000'000'001) << none << none << QVariant(3600.0) << QVariant(1e10) << false << "";
        QTest::newRow("an hour after 10 GB, 3 GB less")
            << qint64(7'000'000'000) << none << none << QVariant(3600.0) << QVariant(1e10) << false << "orange";
        // Free space has grown from 10 GB to 14 GB, so no drop can explain the notice: the 86'400
        // seconds that have passed end the snooze.
        QTest::newRow("a day after") << qint64(14'000'000'000) << none << none << QVariant(86400.0) << QVariant(1e10)
                                     << false << "orange";
        // The switch passes over both the limit and a snooze that began 10 s ago. The colour still
        // follows the real figure, hence orange at 200 GB.
        QTest::newRow("test switch: 200 GB within the snooze") << qint64(200'000'000'000) << none << QVariant(true)
                                                               << QVariant(10.0) << QVariant(1e10) << false << "orange";
        QTest::newRow("switched off") << qint64(1'000'000'000) << QVariant(false) << none << none << none << false
                                      << "";
        // Force overrides the setting and the snooze alike: the last notice is 10 s old and space
        // fell by just 1 GB, from 2 GB to 1 GB.
        QTest::newRow("switched off, forced")
            << qint64(1'000'000'000) << QVariant(false) << none << QVariant(10.0) << QVariant(2e9) << true << "red";
        // The text is not converted to a bool. The setting falls back to on, and 1 GB gives a red
        // notice.
        QTest::newRow("setting of another type counts as absent")
            << qint64(1'000'000'000) << QVariant(QStringLiteral("nein")) << none << none << none << false << "red";
        // For the test switch the fallback is off, so 200 GB stays silent.
        QTest::newRow("test switch of another type counts as off")
            << qint64(200'000'000'000) << none << QVariant(QStringLiteral("ja")) << none << none << false << "";
        // The negative age stores a time an hour ahead. Taken literally it would snooze for longer
        // than a day; as 0 it lies far in the past, so the notice shows.
        QTest::newRow("a time in the future counts as 0")
            << qint64(14'000'000'000) << none << none << QVariant(-3600.0) << QVariant(1e10) << false << "orange";
        QTest::newRow("a time that is text counts as 0")
            << qint64(14'000'000'000) << none << none << QVariant(QStringLiteral("gestern")) << QVariant(1e10) << false
            << "orange";
        // Taken as it is, 1e30 would look like an enormous drop and end the snooze. As 0 it leaves
        // no drop at all, and an hour is too short, so nothing shows.
        QTest::newRow("a free figure beyond 64 bits counts as 0: snoozed")
            << qint64(1'000'000'000) << none << none << QVariant(3600.0) << QVariant(1e30) << false << "";
        QTest::newRow("a negative free figure counts as 0: snoozed")
            << qint64(1'000'000'000) << none << none << QVariant(3600.0) << QVariant(-1e12) << false << "";
    }

    void lowStorage()
    {
        QFETCH(qint64, free);
        QFETCH(QVariant, enabled);
        QFETCH(QVariant, test);
        QFETCH(QVariant, lastAgo);
        QFETCH(QVariant, lastFree);
        QFETCH(bool, force);
        QFETCH(QString, expected);

        Rig rig;
        // The settings are stored after the rig exists because the ages are counted back from its
        // clock: 3600.0 becomes now minus 3600. A value that is not a double goes in unchanged,
        // and an invalid one removes the key.
        rig.system->free = free;
        set(SystemWatcher::diskKey, enabled);
        set(SystemWatcher::testKey, test);
        set(SystemWatcher::ignoredAtKey,
            lastAgo.typeId() == QMetaType::Double ? QVariant(rig.clock.now() - lastAgo.toDouble()) : lastAgo);
        set(SystemWatcher::ignoredFreeKey, lastFree);

        rig.watcher.checkDisk(force);

        if (expected.isEmpty()) {
            QVERIFY(rig.notices.isEmpty());
            // With the setting off, the check must end before it asks the system for the free
            // space.
            if (enabled == QVariant(false) && !force)
                QCOMPARE(rig.system->freeReads, 0);
            return;
        }
        QCOMPARE(rig.notices.size(), 1);
        const TopNotice &notice = rig.notices.first();
        QCOMPARE(notice.color, expected == QLatin1String("red") ? Theme::red() : Theme::orange());
        QCOMPARE(notice.symbol, QStringLiteral("internaldrive"));
        QCOMPARE(notice.title, QStringLiteral("Wenig Speicherplatz"));
        QVERIFY(notice.text.startsWith(QStringLiteral("Nur noch ")));
        QVERIFY(notice.text.endsWith(QStringLiteral(" frei. Clearnook kann nachsehen, was sich aufräumen lässt.")));
        QCOMPARE(notice.primary, QStringLiteral("Scannen"));
        QCOMPARE(notice.secondary, QStringLiteral("Ignorieren"));
        QCOMPARE(notice.autoHide, std::optional<double>(30.0));
        // The time and the figure of the notice are stored before it shows.
        QCOMPARE(m_defaults->value(SystemWatcher::ignoredAtKey).toDouble(), rig.clock.now());
        // The new figure replaces the old one, so the next drop of 3 GB is measured from this
        // notice.
        QCOMPARE(m_defaults->value(SystemWatcher::ignoredFreeKey).toDouble(), double(free));
    }

    void lowStorageText()
    {
        Rig rig;
        rig.system->free = 4'000'000'000;
        rig.watcher.checkDisk(false);
        QCOMPARE(rig.notices.size(), 1);
        // A whole figure is written without a decimal place: 4 GB, not 4,0 GB.
        QCOMPARE(rig.notices.first().text,
                 QStringLiteral("Nur noch 4 GB frei. Clearnook kann nachsehen, was sich aufräumen lässt."));
    }

    // "Scannen" asks for the overview and a full scan and brings the window forward; without a
    // router it only brings the window forward. "Ignorieren" only closes.
    void scanFromTheNotice()
    {
        Rig rig;
        // On the heap, so that the test can destroy it below while the notice is still there.
        auto *router = new Router(nullptr);
        // A page other than the overview, so that the change made by the primary button can be
        // seen, and its absence after the secondary one too.
        router->setSelection(Destination::Trash);
        rig.watcher.start(router);
        rig.system->free = 1'000'000'000;
        rig.watcher.checkDisk(false);
        QCOMPARE(rig.notices.size(), 1);
        rig.notices.first().onSecondary();
        QCOMPARE(router->selection(), Destination::Trash);
        QCOMPARE(rig.system->windowShows, 0);
        rig.notices.first().onPrimary();
        QCOMPARE(router->selection(), Destination::Overview);
        // Shows that the button left a request for the full scan on the router, besides changing
        // the page.
        QVERIFY(router->requestFullScan());
        QCOMPARE(rig.system->windowShows, 1);

        delete router;
        // The same stored callback runs after its router is gone. It must notice this and still
        // bring the window forward, so the count goes from 1 to 2.
        rig.notices.first().onPrimary();
        QCOMPARE(rig.system->windowShows, 2);
    }

    // Started once: the timers, the first check after 20 s; a second start only swaps the router.
    // The store edition has no hang timer.
    void startOnce_data()
    {
        QTest::addColumn<bool>("store");
        QTest::newRow("direct") << false;
        QTest::newRow("store") << true;
    }

    void startOnce()
    {
        QFETCH(bool, store);
        Rig rig;
        rig.system->appStore = store;
        rig.system->free = 1'000'000'000;
        // Two routers, to tell which one the notice reaches after both starts.
        Router first(nullptr), second(nullptr);
        rig.watcher.start(&first);
        rig.watcher.start(&second);
        using std::chrono::milliseconds;
        // 300'000 ms are the five minutes between storage checks, 10'000 ms the ten seconds
        // between hang passes. A second start that added its own timers would double the list.
        const QList<milliseconds> expected = store ? QList<milliseconds>{milliseconds(300'000)}
                                                   : QList<milliseconds>{milliseconds(300'000), milliseconds(10'000)};
        QCOMPARE(rig.clock.intervals(), expected);

        rig.clock.advance(19.9);
        QVERIFY(rig.notices.isEmpty());
        // At this clock value a double moves in steps of about 0.0000002 s, so 19.9 + 0.1 rounds
        // to exactly 20 and the step counts as due.
        rig.clock.advance(0.1);
        QCOMPARE(rig.notices.size(), 1);
        rig.notices.first().onPrimary();
        QCOMPARE(second.selection(), Destination::Overview);
        // The router of the first start was replaced and must have received no scan request.
        QVERIFY(!first.requestFullScan());
        // The direct edition's passes at 10 s and 20 s find an empty application list, so nothing
        // is asked.
        QCOMPARE(rig.system->probed.size(), 0);
    }

    // The two notice settings read as on from the first start, without being written; what the
    // user chose stands over them.
    void noticeDefaultsRegisteredAtStart()
    {
        Rig rig;
        // Before start the key has neither a stored nor a registered value.
        QVERIFY(!m_defaults->value(SystemWatcher::diskKey).isValid());
        rig.watcher.start(nullptr);
        for (const QString &key : {SystemWatcher::diskKey, SystemWatcher::hangKey}) {
            QCOMPARE(m_defaults->value(key), QVariant(true));
            // The value comes from the registered defaults alone. Writing it would make it look
            // like the user's own choice.
            QVERIFY(!m_defaults->contains(key));
        }
        set(SystemWatcher::hangKey, false);
        QCOMPARE(m_defaults->value(SystemWatcher::hangKey), QVariant(false));
        set(SystemWatcher::hangKey, QVariant());
        // Removing the user's choice uncovers the registered default again.
        QCOMPARE(m_defaults->value(SystemWatcher::hangKey), QVariant(true));
    }

    // The test hook shows a hang notice 2 s after start, without a probe; in both editions.
    void hangTestHook_data()
    {
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("shown");
        QTest::newRow("direct") << false << "com.example.7" << true;
        QTest::newRow("store") << true << "com.example.7" << true;
        QTest::newRow("no such application") << false << "com.example.nothing" << false;
    }

    void hangTestHook()
    {
        QFETCH(bool, store);
        QFETCH(QString, identifier);
        QFETCH(bool, shown);
        // Set before start, which is where the hook is read; init clears it again before the next
        // row.
        qputenv("CLEARNOOK_HANG_TEST", identifier.toUtf8());
        Rig rig;
        rig.system->appStore = store;
        // Shows that the hook needs no permission to ask other applications.
        rig.system->trusted = false;
        rig.system->apps = {app(7, QStringLiteral("Rechner"))};
        rig.watcher.start(nullptr);
        rig.clock.advance(1.9);
        QVERIFY(rig.notices.isEmpty());
        rig.clock.advance(0.1);
        // With an identifier that matches no running application, the hook ends silently.
        QCOMPARE(rig.notices.size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(rig.notices.first().title, QStringLiteral("Rechner reagiert nicht"));
            // The hook's notice is not entered among the reported applications, so it does not
            // affect real passes.
            QVERIFY(rig.watcher.shown().isEmpty());
        }
        QVERIFY(rig.system->probed.isEmpty());
    }

    // Strikes: only an application that answered once counts unanswered probes; the sixth in a row
    // reports it; an answer or an unknown result starts again.
    void strikes_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("reportedAfter"); // pass number, 0: never

        const auto no = Answer::NoAnswer, yes = Answer::Answered, unknown = Answer::Unknown;
        // The answer takes pass 1 and the six unanswered probes passes 2 to 7, so the notice comes
        // on pass 7.
        QTest::newRow("six unanswered after an answer") << QList<Answer>{yes, no, no, no, no, no, no} << 7;
        QTest::newRow("five are not enough") << QList<Answer>{yes, no, no, no, no, no} << 0;
        // Eight probes go unanswered in all, but in runs of three and five; the answer between
        // them sets the count back to 0.
        QTest::newRow("an answer in between") << QList<Answer>{yes, no, no, no, yes, no, no, no, no, no} << 0;
        // An unknown result breaks the run just as an answer does: five before it and two after it
        // do not add up to seven.
        QTest::newRow("unknown in between") << QList<Answer>{yes, no, no, no, no, no, unknown, no, no} << 0;
        // Eight in a row, yet no report: an application that has not answered once may simply be
        // unable to.
        QTest::newRow("never answered") << QList<Answer>{no, no, no, no, no, no, no, no} << 0;
    }

    void strikes()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(int, reportedAfter);
        Rig rig;
        rig.system->apps = {app(7)};
        rig.system->answers[7] = answers;
        for (int pass = 1; pass <= answers.size(); ++pass) {
            rig.pass();
            // Checked after each pass, so a notice that comes too early fails as well as one that
            // is missing or shown twice.
            QCOMPARE(rig.notices.size(), reportedAfter != 0 && pass >= reportedAfter ? 1 : 0);
        }
        if (reportedAfter) {
            QCOMPARE(rig.notices.first().title, QStringLiteral("Rechner reagiert nicht"));
            QCOMPARE(rig.notices.first().autoHide, std::nullopt);
            // A reported application is not asked again while it runs.
            const auto probes = rig.system->probed.size();
            rig.passes(3);
            QCOMPARE(rig.system->probed.size(), probes);
        }
    }

    // Launch grace, trust, ignoring, the own process and other activation policies.
    void whoIsProbed()
    {
        Rig rig;
        RunningApplication launching = app(7, QString());
        launching.finishedLaunching = false;
        // Launched 30 s ago, which is inside the grace period of 60 s.
        launching.launchDate = QDateTime::fromMSecsSinceEpoch(qint64(rig.clock.now() * 1000) - 30'000);
        // The fake host gives 1 as its own process id, so this entry is the watcher's own process.
        RunningApplication own = app(1);
        RunningApplication accessory = app(8);
        accessory.activationPolicy = ActivationPolicy::Accessory;
        // Still launching but without a launch date, so there is no age to grant a grace for; it
        // is asked at once.
        RunningApplication noDate = app(9);
        noDate.finishedLaunching = false;
        rig.system->apps = {launching, own, accessory, noDate};
        rig.pass();
        QCOMPARE(rig.system->probed, QList<qint32>{9});

        // At 60 s it is probed; reported while still launching, its title says so.
        rig.clock.advance(30);
        rig.system->probed.clear();
        // One answer and six misses, enough for a report on the seventh pass. Process 9 has no
        // answers queued and yields Unknown, which collects no strikes.
        rig.system->answers[7] = {Answer::Answered, Answer::NoAnswer, Answer::NoAnswer, Answer::NoAnswer,
                                  Answer::NoAnswer, Answer::NoAnswer, Answer::NoAnswer};
        rig.passes(7);
        QCOMPARE(rig.system->probed.count(7), 7);
        QCOMPARE(rig.notices.size(), 1);
        // The empty name gives the generic words, and the unfinished launch changes the verb from
        // reagiert nicht to lädt nicht.
        QCOMPARE(rig.notices.first().title, QStringLiteral("Ein Programm lädt nicht"));

        // Untrusted: nothing is probed, counts stay, ended processes are pruned.
        rig.system->answers[9] = {Answer::Answered, Answer::NoAnswer};
        rig.passes(2);
        // The key pairs the process id with its start ticks, here the helper's default of 100.
        QCOMPARE(rig.watcher.strikes().value({9, 100}), 1);
        rig.system->trusted = false;
        rig.system->probed.clear();
        rig.pass();
        QVERIFY(rig.system->probed.isEmpty());
        QCOMPARE(rig.watcher.strikes().value({9, 100}), 1);
        // Process 9 leaves the list while trust is still missing, which shows that ended processes
        // are removed before or regardless of the trust check.
        rig.system->apps = {launching};
        rig.pass();
        QVERIFY(!rig.watcher.strikes().contains({9, 100}));
        QVERIFY(!rig.watcher.responded().contains({9, 100}));
    }

    // "Ignorieren" keeps the application from being asked until it ends; a new process with the
    // same id is a new application.
    void ignoreUntilItEnds()
    {
        Rig rig;
        rig.system->apps = {app(7)};
        rig.system->answers[7] = {Answer::Answered, Answer::NoAnswer, Answer::NoAnswer, Answer::NoAnswer,
                                  Answer::NoAnswer, Answer::NoAnswer, Answer::NoAnswer};
        rig.passes(7);
        QCOMPARE(rig.notices.size(), 1);
        rig.notices.first().onSecondary();
        // Ignoring is stored under process id and start ticks, not under the id alone.
        QVERIFY(rig.watcher.ignored().contains({7, 100}));
        rig.system->probed.clear();
        rig.passes(2);
        QVERIFY(rig.system->probed.isEmpty());

        // The id is taken by a new process: its state starts afresh.
        rig.system->apps = {app(7, QStringLiteral("Vorschau"), 200)};
        rig.pass();
        QCOMPARE(rig.system->probed, QList<qint32>{7});
        QVERIFY(rig.watcher.ignored().isEmpty());
        QVERIFY(rig.watcher.shown().isEmpty());
    }

    // An application that ends while it is asked is forgotten and never reported.
    void endsDuringItsProbe()
    {
        Rig rig;
        rig.system->apps = {app(7)};
        rig.system->answers[7] = {Answer::Answered, Answer::NoAnswer, Answer::NoAnswer, Answer::NoAnswer,
                                  Answer::NoAnswer, Answer::NoAnswer, Answer::NoAnswer};
        // One answer and five strikes; the next unanswered probe would be the sixth and bring the
        // report.
        rig.passes(6);
        // The fake marks the process as ended before it returns its answer, so the watcher has to
        // look again after the wait.
        rig.system->endsWhileProbed.insert(7);
        rig.pass();
        QVERIFY(rig.notices.isEmpty());
        QVERIFY(!rig.watcher.strikes().contains({7, 100}));
        QVERIFY(rig.system->requests.isEmpty());
    }

    // Passes never overlap; the setting switches them off, a value of another type does not.
    void passesDoNotOverlap()
    {
        Rig rig;
        Gate gate;
        rig.system->gate = &gate;
        rig.system->apps = {app(7)};
        // Runs up to the closed gate and stays suspended there; the task is kept so that it can be
        // finished below.
        auto first = rig.watcher.checkApps();
        QVERIFY(rig.watcher.isCheckingApps());
        // Returns although the gate is still closed, because a pass that finds another under way
        // ends at once. If it probed too, this wait would hang.
        QCoro::waitFor(rig.watcher.checkApps());
        QCOMPARE(rig.system->probed.size(), 1);
        emit gate.opened();
        QCoro::waitFor(std::move(first));
        QVERIFY(!rig.watcher.isCheckingApps());
        rig.system->gate = nullptr;

        // Switched off: the recorded count stays at 1.
        m_defaults->setValue(SystemWatcher::hangKey, false);
        rig.pass();
        QCOMPARE(rig.system->probed.size(), 1);
        // Text is not taken as a bool, so the setting counts as on and the count rises to 2.
        m_defaults->setValue(SystemWatcher::hangKey, QStringLiteral("aus"));
        rig.pass();
        QCOMPARE(rig.system->probed.size(), 2);
    }

    // A pass that ends by an exception does not keep the next ones away.
    void failedPassEnds()
    {
        Rig rig;
        rig.system->apps = {app(7)};
        // The fake clears this flag as it throws, so the later pass gets its list.
        rig.system->applicationsThrow = true;
        bool threw = false;
        // The references are parameters, not captures: a coroutine does not keep the temporary
        // lambda's captures alive, while rig and threw outlast the call.
        [](SystemWatcher &watcher, bool &threw) -> QCoro::Task<> {
            try {
                co_await watcher.checkApps();
            } catch (const std::runtime_error &) {
                threw = true;
            }
        }(rig.watcher, threw);
        // Needs no wait, as nothing in this pass suspends: no gate is set and the list fails at
        // once.
        QVERIFY(threw);
        QVERIFY(!rig.watcher.isCheckingApps());
        rig.pass();
        QCOMPARE(rig.system->probed, QList<qint32>{7});
    }

    // The escalating quit, by how the application answers each step.
    void escalatingQuit_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<int>("kills");
        QTest::addColumn<bool>("advice");

        QTest::newRow("quits when asked") << "quits" << QStringList{"terminate"} << 0 << false;
        QTest::newRow("quits when forced") << "forced" << QStringList{"terminate", "force"} << 0 << false;
        // A kill through the handle follows only a refused force request; it ends the process, so
        // no advice is shown.
        QTest::newRow("force refused, killed through its handle")
            << "refused-killed" << QStringList{"terminate", "force"} << 1 << false;
        // The handle reports that its process no longer exists, so no kill is sent and the advice
        // stays away.
        QTest::newRow("force refused, the id now names another process")
            << "refused-gone" << QStringList{"terminate", "force"} << 0 << false;
        // The force request is accepted but has no effect. The kill is not tried then, and the
        // user is advised instead.
        QTest::newRow("survives everything") << "survives" << QStringList{"terminate", "force"} << 0 << true;
        // The host opens no handle, and without one not even the polite request goes out.
        QTest::newRow("already ended") << "ended" << QStringList{} << 0 << false;
    }

    void escalatingQuit()
    {
        QFETCH(QString, behaviour);
        QFETCH(QStringList, requests);
        QFETCH(int, kills);
        QFETCH(bool, advice);

        Rig rig;
        const RunningApplication hung = app(7, QStringLiteral("Rechner"));
        if (behaviour == QLatin1String("quits"))
            rig.system->quitsOnTerminate.insert(7);
        if (behaviour == QLatin1String("forced"))
            rig.system->diesOnForce.insert(7);
        if (behaviour.startsWith(QLatin1String("refused")))
            rig.system->forceRefused.insert(7);
        if (behaviour == QLatin1String("refused-killed"))
            rig.system->diesOnKill.insert(7);
        if (behaviour == QLatin1String("refused-gone"))
            rig.system->pin->exists = false;
        if (behaviour == QLatin1String("ended"))
            rig.system->pinOpens = false;

        rig.watcher.quitHungApp(hung);
        // Right after the call just the first request may have gone out. mid(0, 1) also fits the
        // row whose list is empty.
        QCOMPARE(rig.system->requests, requests.mid(0, 1));
        // The second step comes 1.5 s after the first.
        rig.clock.advance(1.5);
        QCOMPARE(rig.system->requests, requests);
        QCOMPARE(rig.system->pin->kills, kills);
        // 1.5 + 1.4 = 2.9 s have passed; the verdict is due at 3.0 s and must not come sooner.
        rig.clock.advance(1.4);
        QVERIFY(rig.notices.isEmpty());
        rig.clock.advance(0.1);
        QCOMPARE(rig.notices.size(), advice ? 1 : 0);
        if (advice) {
            const TopNotice &notice = rig.notices.first();
            QCOMPARE(notice.title, QStringLiteral("Rechner ließ sich nicht beenden"));
            QCOMPARE(notice.text, QStringLiteral("Öffne im Apple-Menü „Sofort beenden …“ (⌥⌘⎋) und beende es dort."));
            QCOMPARE(notice.primary, QStringLiteral("Öffnen"));
            QCOMPARE(notice.secondary, QStringLiteral("Schließen"));
            QCOMPARE(notice.autoHide, std::optional<double>(30.0));
            notice.onSecondary();
            QCOMPARE(rig.system->forceQuitWindows, 0);
            notice.onPrimary();
            QCOMPARE(rig.system->forceQuitWindows, 1);
        }
    }

    // "Schließen" on a hang notice quits that application; names fall back to the generic words.
    void hangNoticeQuits()
    {
        Rig rig;
        rig.system->apps = {app(7, QString())};
        rig.system->answers[7] = {Answer::Answered, Answer::NoAnswer, Answer::NoAnswer, Answer::NoAnswer,
                                  Answer::NoAnswer, Answer::NoAnswer, Answer::NoAnswer};
        rig.passes(7);
        QCOMPARE(rig.notices.size(), 1);
        // A copy, because quitting adds another notice to the list while this one's callback is in
        // use.
        const TopNotice hang = rig.notices.first();
        QCOMPARE(hang.title, QStringLiteral("Ein Programm reagiert nicht"));
        QCOMPARE(hang.text, QStringLiteral("Schließen beendet das Programm. Nicht gesicherte Änderungen darin gehen "
                                           "dabei verloren."));
        QCOMPARE(hang.color, Theme::red());
        hang.onPrimary();
        // Covers both waits of 1.5 s in one go; the second is queued during the first and still
        // runs.
        rig.clock.advance(3);
        QCOMPARE(rig.system->requests, (QStringList{"terminate", "force"}));
        QCOMPARE(rig.notices.size(), 2);
        // The generic name changes its article: Ein Programm in the hang notice, Das Programm in
        // the advice that follows.
        QCOMPARE(rig.notices.last().title, QStringLiteral("Das Programm ließ sich nicht beenden"));
    }
};

// Gives this test its own main with a core application and no GUI, as its notices go to a list.
QTEST_GUILESS_MAIN(WatcherTest)
#include "WatcherTest.moc"
