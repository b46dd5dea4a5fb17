/*
 * Drives UrlSession, UpdateChecker and MacSystemService against answers the tests write to disk
 * for a simulated web and a simulated softwareupdate, then compares results, signals and logged
 * requests. serve() stores an answer with an optional sidecar that changes how it is sent, and
 * bundle() writes an application whose receipt or feed decides where its update is looked up. A
 * test interested in requests takes eventsSize() first and hands it to webGets() afterwards. Proxy
 * port, softwareupdate state, static time limits and written files outlive a single test, so
 * changed settings have to be put back, where possible before a comparison that could leave the
 * function.
 */
#include "Finish.h"
#include "MacSystemService.h"
#include "MalwareScanner.h"
#include "PropertyList.h"
#include "Simulation.h"
#include "TestFiles.h"
#include "UpdateChecker.h"
#include "UrlSession.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <sys/stat.h>

// Runs as anna inside a sample Mac with the stand-in web (variant "web"): every answer the web can
// give reaches the URL session over real HTTPS through the proxy, softwareupdate in each of its
// states, and the whole update check.
namespace {

const QString web = QStringLiteral("/private/var/macsim/web");

// The file that answers https://HOST/TARGET, and its sidecar when given.
void serve(const QString &host, const QString &target, const QByteArray &content, const QByteArray &how = {})
{
    // The target brings its own leading slash and keeps its query as part of the file name:
    // "feeds.example" and "/plain.json" give web + "/feeds.example/plain.json". A failing QVERIFY
    // in here leaves serve() alone; the calling test is marked failed but runs on.
    const QString path = web + "/" + host + target;
    QVERIFY(TestFiles::writeFile(path, content));
    // Without instructions an older sidecar has to go, or a target once served with "hang" would
    // keep hanging after being served again as a plain file.
    if (!how.isEmpty())
        QVERIFY(TestFiles::writeFile(path + ".how", how));
    else
        QFile::remove(path + ".how");
}

// Returns the addresses requested since the byte offset from, in log order. An event is one line
// of tab-separated fields; a web request has exactly four, with "web" and "get" in the second and
// third and the address in the last.
QStringList webGets(qsizetype from)
{
    QStringList gets;
    const QList<QByteArray> lines = TestFiles::readFile(Simulation::eventsPath()).mid(from).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // The size test comes first because it guards the indexing. It also drops the empty piece
        // that split() yields after a final newline.
        if (fields.size() == 4 && fields[1] == "web" && fields[2] == "get")
            gets.append(QString::fromUtf8(fields[3]));
    }
    return gets;
}

// Counted in bytes, like the offset webGets() skips, so a value taken before an action hides the
// events logged earlier.
qsizetype eventsSize() { return TestFiles::readFile(Simulation::eventsPath()).size(); }

// Writes an application into /Applications and returns its path. A feed becomes SUFeedURL and
// receipt adds a Mac App Store receipt file; with neither, the application names no place to ask
// for updates. The bundles stay on disk after the test, so tests use different names or pass
// explicit lists.
QString bundle(const QString &name, const QString &identifier, const QString &version, const QString &feed = {},
               bool receipt = false)
{
    const QString path = "/Applications/" + name + ".app";
    QVariantMap info{
        {"CFBundleIdentifier", identifier}, {"CFBundleShortVersionString", version}, {"CFBundleVersion", "1"}};
    if (!feed.isEmpty())
        info.insert("SUFeedURL", feed);
    QDir().mkpath(path + "/Contents");
    PropertyList::writeFile(path + "/Contents/Info.plist", info, PropertyList::Format::Xml);
    if (receipt)
        TestFiles::writeFile(path + "/Contents/_MASReceipt/receipt");
    return path;
}

// The bundles written here stand for their makers' signed ones: the signing tool runs on the host,
// where the update checker's own tests ask it.
Signer signedByTheirMaker(const QString &) { return Signer(Signer::Kind::Developer, QStringLiteral("Maker")); }

// Builds an App Store answer with a single result. The quotes around the version sit inside the
// raw strings while the track id stays a bare number: lookup("2", 42) ends in
// "version":"2","trackId":42}]}.
QByteArray lookup(const QByteArray &version, qint64 trackId)
{
    return R"({"resultCount":1,"results":[{"kind":"mac-software","version":")" + version + R"(","trackId":)"
           + QByteArray::number(trackId) + "}]}";
}

// Builds a Sparkle feed with one item, whose version stands in the enclosure's shortVersionString
// attribute. The version goes in unescaped, so it must not hold quotes or markup.
QByteArray appcast(const QByteArray &version)
{
    return R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
           R"(<item><enclosure sparkle:shortVersionString=")"
           + version + R"("/></item></channel></rss>)";
}

} // namespace

// Qt Test runs the private slots in the order they are declared, on one object in one process, so
// whatever a test leaves in the static limits or the simulated files is seen by the tests after
// it.
class UpdatesSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also after a failed one, so
    // a shortened deadline cannot leak into the next test.
    void cleanup()
    {
        UrlSession::defaultDeadline = std::chrono::milliseconds(60000);
        // This is 16777216 bytes. The oversized bodies served below, 31457280 and 1073741824
        // bytes, both lie above it.
        UrlSession::maxBodyBytes = 16 * 1024 * 1024;
    }

    void sessionAnswers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        // Holds just the start of the expected body, since the check uses startsWith(). An empty
        // value therefore matches every body and says nothing about it.
        QTest::addColumn<QByteArray>("body");

        const QString host = QStringLiteral("https://feeds.example");
        QTest::newRow("a file") << host + "/plain.json" << 0 << 200 << QByteArray("{\"a\":1}");
        // sessionAnswers() writes no file for this target, so the page comes from the server
        // itself. An HTTP error status is still an answer: error stays 0 and the status carries
        // the 404.
        QTest::newRow("missing: the server's page") << host + "/missing.json" << 0 << 404 << QByteArray("<html>");
        QTest::newRow("an error status with a body") << host + "/busy.xml" << 0 << 503 << QByteArray("<html>busy");
        QTest::newRow("redirected") << host + "/moved.json" << 0 << 200 << QByteArray("{\"a\":1}");
        // Failures of the session are expected with status 0, even where, as here, the server did
        // send redirect responses before the session gave up.
        QTest::newRow("redirect loop") << host + "/loop-a" << UrlSession::errorHTTPTooManyRedirects << 0
                                       << QByteArray();
        QTest::newRow("https to http") << host + "/downgrade"
                                       << UrlSession::errorAppTransportSecurityRequiresSecureConnection << 0
                                       << QByteArray();
        QTest::newRow("plain http") << "http://feeds.example/plain.json"
                                    << UrlSession::errorAppTransportSecurityRequiresSecureConnection << 0
                                    << QByteArray();
        QTest::newRow("certificate of another host")
            << "https://wrong-name.example/x" << UrlSession::errorServerCertificateUntrusted << 0 << QByteArray();
        QTest::newRow("unknown authority")
            << "https://untrusted.example/x" << UrlSession::errorServerCertificateUntrusted << 0 << QByteArray();
        QTest::newRow("slow answer") << host + "/slow" << UrlSession::errorTimedOut << 0 << QByteArray();
        // Unlike the row before it, this one sends its body piece by piece. It must time out all
        // the same, so arriving data may not keep a request alive past its deadline.
        QTest::newRow("dripping answer") << host + "/drip" << UrlSession::errorTimedOut << 0 << QByteArray();
        QTest::newRow("no answer") << host + "/hang" << UrlSession::errorTimedOut << 0 << QByteArray();
        QTest::newRow("reset") << host + "/reset" << UrlSession::errorNetworkConnectionLost << 0 << QByteArray();
        QTest::newRow("30 MB") << host + "/huge" << UrlSession::errorDataLengthExceedsMaximum << 0 << QByteArray();
        // The expected start is the plain JSON text, so the session has to unpack the body before
        // handing it over.
        QTest::newRow("compressed") << host + "/packed.json" << 0 << 200 << QByteArray("{\"packed\":");
        // The size limit has to hold for the unpacked body: the sidecar asks for 1073741824 bytes,
        // 64 times the limit that cleanup() sets.
        QTest::newRow("compression bomb")
            << host + "/bomb" << UrlSession::errorDataLengthExceedsMaximum << 0 << QByteArray();
    }

    void sessionAnswers()
    {
        // All answers are written again for every row, so a row can be run alone or in any order.
        const QString host = QStringLiteral("feeds.example");
        serve(host, "/plain.json", "{\"a\":1}");
        serve(host, "/busy.xml", "<html>busy</html>", "status 503\n");
        // Two redirects in a row, a 302 to /moved-2 and a 301 to /plain.json, so the "redirected"
        // row ends with the body and status of the last address.
        serve(host, "/moved.json", "", "redirect 302 https://feeds.example/moved-2\n");
        serve(host, "/moved-2", "", "redirect 301 https://feeds.example/plain.json\n");
        serve(host, "/loop-a", "", "redirect 302 https://feeds.example/loop-b\n");
        serve(host, "/loop-b", "", "redirect 302 https://feeds.example/loop-a\n");
        serve(host, "/downgrade", "", "redirect 302 http://feeds.example/plain.json\n");
        // These two hosts do have an answer on disk, so a missing file cannot be what makes their
        // rows fail.
        serve("wrong-name.example", "/x", "{}");
        serve("untrusted.example", "/x", "{}");
        serve(host, "/slow", "{}", "delay 5\n");
        serve(host, "/drip", QByteArray(200, 'x'), "drip 1 0.1\n");
        serve(host, "/hang", "{}", "hang\n");
        // The connection breaks after part of the body has been sent; the row expects an error and
        // status 0, not a shortened body passed off as a complete answer.
        serve(host, "/reset", QByteArray(100000, 'x'), "reset-after 1000\n");
        serve(host, "/huge", "x", "size 31457280\n");
        serve(host, "/packed.json", "{\"packed\":true}", "gzip\n");
        serve(host, "/bomb", "", "size 1073741824\ngzip\n");

        QFETCH(QString, url);
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The deadline is given with the call, so these rows do not depend on
        // UrlSession::defaultDeadline.
        const UrlSession::Response response = finish(UrlSession::get(QUrl(url), std::chrono::milliseconds(2000)));
        QCOMPARE(response.error, error);
        QCOMPARE(response.status, status);
        QVERIFY2(response.body.startsWith(body), response.body.left(200).constData());
    }

    void noProxyIsOffline()
    {
        // The port is kept because the test first deletes the setting and then replaces it, and
        // has to write the same value back at the end.
        const QString port = Simulation::state("network", "https-proxy").value_or(QString());
        QVERIFY(!port.isEmpty());
        QVERIFY(QFile::remove(Simulation::statePath("network", "https-proxy")));
        const UrlSession::Response response = finish(UrlSession::get(QUrl("https://feeds.example/plain.json")));
        QCOMPARE(response.error, UrlSession::errorNotConnectedToInternet);
        // A proxy that refuses the connection.
        QVERIFY(Simulation::setState("network", "https-proxy", "1").isEmpty());
        const UrlSession::Response refused = finish(UrlSession::get(QUrl("https://feeds.example/plain.json")));
        // Restored before the result is compared: a failing QCOMPARE returns at once and would
        // leave port 1 in place for the tests that follow.
        QVERIFY(Simulation::setState("network", "https-proxy", port).isEmpty());
        QCOMPARE(refused.error, UrlSession::errorCannotConnectToHost);
    }

    // The trusted roots are read again once a keychain changed: emptied, the stand-in web's
    // certificate is refused; written back, it is trusted. Each step asks a host not asked before,
    // since a host's connections keep the roots they were made with.
    void changedKeychainIsReadAgain()
    {
        // Declared before the scope guard, so it is destroyed after it: MACSIM_ROOT is unset
        // before the directory it names is deleted.
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QString keychain = QStringLiteral("/Library/Keychains/System.keychain");
        const QByteArray roots = TestFiles::readFile(keychain);
        QVERIFY(roots.contains("BEGIN CERTIFICATE"));
        // Read before MACSIM_ROOT moves the simulation to the temporary tree, and written again
        // afterwards so that the setting exists there too.
        const QString port = Simulation::state("network", "https-proxy").value_or(QString());
        QVERIFY(TestFiles::writeFile(tree.path() + keychain, roots));
        qputenv("MACSIM_ROOT", QFile::encodeName(tree.path()));
        const auto restore = qScopeGuard([] { qunsetenv("MACSIM_ROOT"); });
        QVERIFY(Simulation::setState("network", "https-proxy", port).isEmpty());
        // serve() writes below the fixed web path, which MACSIM_ROOT does not change, so the
        // answers still land where they did before.
        serve("api.github.com", "/first", "{}");
        serve("objects.githubusercontent.com", "/second", "{}");
        serve("github.com", "/third", "{}");

        // Succeeding with the copied roots shows that the temporary tree works, so the refusal in
        // the next step can be put down to the emptied keychain.
        QCOMPARE(finish(UrlSession::get(QUrl("https://api.github.com/first"))).error, 0);
        QVERIFY(TestFiles::writeFile(tree.path() + keychain, ""));
        QCOMPARE(finish(UrlSession::get(QUrl("https://objects.githubusercontent.com/second"))).error,
                 UrlSession::errorServerCertificateUntrusted);
        QVERIFY(TestFiles::writeFile(tree.path() + keychain, roots));
        QCOMPARE(finish(UrlSession::get(QUrl("https://github.com/third"))).error, 0);
    }

    void softwareUpdateStates_data()
    {
        // An empty state means that the state file is removed, not that an empty one is written.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("ok");
        const QStringList both{"macOS Sonoma 14.5", "Safari 17.5"};
        QTest::newRow("default") << QString() << both << true;
        QTest::newRow("updates") << "updates" << both << true;
        QTest::newRow("delayed") << "delay 1" << both << true;
        QTest::newRow("none") << "none" << QStringList() << true;
        // An exit status of 1 does not by itself make the check fail here; the "fail" row is the
        // one that must be told apart from it.
        QTest::newRow("none, status 1") << "none-status-1" << QStringList() << true;
        QTest::newRow("fail") << "fail" << QStringList() << false;
        QTest::newRow("hang") << "hang" << QStringList() << false;
        QTest::newRow("crash") << "crash" << QStringList() << false;
        // Output that yields no update counts as a check that worked and found nothing.
        QTest::newRow("garbage") << "garbage" << QStringList() << true;
    }

    void softwareUpdateStates()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, titles);
        QFETCH(bool, ok);
        if (state.isEmpty())
            QFile::remove(Simulation::statePath("softwareupdate", "list"));
        else
            QVERIFY(Simulation::setState("softwareupdate", "list", state).isEmpty());
        // Past the delayed answer's second, and room for a tool that answers to start on a busy
        // machine; the hanging one is still ended.
        UpdateChecker::softwareUpdateTimeLimit = 1 + TestTime::scaled(1000) / 1000.0;
        // The limit is in seconds and the division by 1000.0 keeps fractions: a scaled value of
        // 1500 gives 1 + 1.5 = 2.5 seconds.
        const auto [updates, worked] = finish(UpdateChecker::systemUpdates());
        // cleanup() resets neither this limit nor the softwareupdate state, so both are put back
        // here, ahead of the comparisons that may return early.
        UpdateChecker::softwareUpdateTimeLimit = 180;
        QFile::remove(Simulation::statePath("softwareupdate", "list"));
        QStringList found;
        for (const SystemUpdate &update : updates)
            found.append(update.title);
        QCOMPARE(found, titles);
        QCOMPARE(worked, ok);
        // The order of the titles matters: the first update, macOS, needs a restart and the last,
        // Safari, does not.
        if (!titles.isEmpty())
            QVERIFY(updates.first().needsRestart && !updates.last().needsRestart);
    }

    // The installed applications are listed without waiting on a FIFO or a device for an Info.plist.
    void listingPassesOverHostileBundles()
    {
        QDir().mkpath("/Applications/Fifo.app/Contents");
        // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does.
        // mkfifo() fails if the path exists, so the test needs a tree where it has not run before.
        QVERIFY(::mkfifo("/Applications/Fifo.app/Contents/Info.plist", 0644) == 0);
        QDir().mkpath("/Users/anna/Applications/Zero.app/Contents");
        // Reading /dev/zero never reaches an end, so the link would keep a reader busy that reads
        // until the end of the file.
        QVERIFY(QFile::link("/dev/zero", "/Users/anna/Applications/Zero.app/Contents/Info.plist"));
        const QString plain = bundle("Plain", "com.example.listed", "1.0");
        // Runs on another thread so that a blocked read shows up as a failed wait after 10 seconds
        // instead of stopping the test itself.
        auto listing =
            QtConcurrent::run([] { return UpdateChecker::installedApps(MalwareScanner::applicationBundles()); });
        QVERIFY(QTest::qWaitFor([&] { return listing.isFinished(); }, 10000));
        QStringList listed;
        for (const UpdateChecker::InstalledApp &app : listing.result())
            listed.append(app.url);
        // Without this check an empty listing would satisfy the two that follow.
        QVERIFY(listed.contains(plain));
        QVERIFY(!listed.contains("/Applications/Fifo.app"));
        QVERIFY(!listed.contains("/Users/anna/Applications/Zero.app"));
    }

    // A Mac without the tool: the macOS check fails, it does not hang.
    void softwareUpdateCannotStart()
    {
        if (QFileInfo::exists("/usr/sbin/softwareupdate"))
            QSKIP("this Mac has softwareupdate; the test without it runs it");
        const auto [updates, worked] = finish(UpdateChecker::systemUpdates());
        QVERIFY(updates.isEmpty());
        QVERIFY(!worked);
    }

    // The country comes from the user's locale, else from LANG, else "de"; an identifier holding
    // the query's delimiters arrives as one value.
    void lookupAddresses()
    {
        // The query belongs to the file name, so this answer is found only when the request has
        // the same parameters in the same order.
        serve("itunes.apple.com", "/lookup?bundleId=com.example.one&entity=macSoftware&country=de", lookup("2", 42));
        UpdateChecker::InstalledApp app{
            "/Applications/One.app", "One", "com.example.one", "1", "1", true, std::nullopt};
        qsizetype from = eventsSize();
        const UpdateChecker::Answer answer = finish(UpdateChecker::checkAppStore(app));
        QVERIFY(answer.answered);
        QVERIFY(answer.update);
        QCOMPARE(answer.update->source.trackID, 42);
        // Comparing the whole list also proves that the check sent a single request.
        QCOMPARE(webGets(from),
                 QStringList{"https://itunes.apple.com/lookup?bundleId=com.example.one&entity=macSoftware&country=de"});

        // Unescaped, & would start another parameter and # would end the query. No answer is
        // served for this identifier, as the test looks at the logged address alone.
        app.bundleID = "a&b=c#d";
        from = eventsSize();
        finish(UpdateChecker::checkAppStore(app));
        QCOMPARE(webGets(from),
                 QStringList{"https://itunes.apple.com/lookup?bundleId=a%26b%3Dc%23d&entity=macSoftware&country=de"});

        // With the preferences gone, LANG has to decide, and de_CH.UTF-8 gives "ch". File and
        // variable are both put back before the comparison.
        const QString preferences = QDir::homePath() + "/Library/Preferences/.GlobalPreferences.plist";
        const QByteArray saved = TestFiles::readFile(preferences);
        QVERIFY(QFile::remove(preferences));
        const QByteArray lang = qgetenv("LANG");
        qputenv("LANG", "de_CH.UTF-8");
        app.bundleID = "com.example.one";
        from = eventsSize();
        finish(UpdateChecker::checkAppStore(app));
        qputenv("LANG", lang);
        TestFiles::writeFile(preferences, saved);
        QCOMPARE(webGets(from),
                 QStringList{"https://itunes.apple.com/lookup?bundleId=com.example.one&entity=macSoftware&country=ch"});
    }

    // The whole check: App Store and feed applications asked at once, bad answers give no row and
    // never hold the check, and only applications whose answer was read count as checked.
    void checkThroughTheWeb()
    {
        const QString lookups = "/lookup?bundleId=%1&entity=macSoftware&country=de";
        // The list starts with beta on purpose, so that the expected order, Alpha before beta,
        // cannot come from the input. Both has a receipt and a feed, Plain has an unencrypted
        // feed, and Nothing has neither source.
        const QStringList bundles{
            bundle("beta", "com.example.beta", "3.1.0", {}, true),
            bundle("Alpha", "com.example.alpha", "1.0", "https://feeds.example/alpha.xml"),
            bundle("Both", "com.example.both", "1.0", "https://feeds.example/both.xml", true),
            bundle("Plain", "com.example.plain", "1.0", "http://feeds.example/plain.xml"),
            bundle("Slow", "com.example.slow", "1.0", "https://feeds.example/slow.xml"),
            bundle("Huge", "com.example.huge", "1.0", {}, true),
            bundle("Broken", "com.example.broken", "1.0", "https://feeds.example/broken.xml"),
            bundle("Elsewhere", "com.example.elsewhere", "1.0", "https://nowhere.example/feed.xml"),
            bundle("Nothing", "com.example.nothing", "1.0"),
        };
        serve("itunes.apple.com", lookups.arg("com.example.beta"), lookup("3.2", 7));
        // The store reports the installed version, 1.0, so Both counts as checked but gives no
        // row. Its feed offers 9.0, which would show up as a row if the feed were used.
        serve("itunes.apple.com", lookups.arg("com.example.both"), lookup("1.0", 8));
        serve("itunes.apple.com", lookups.arg("com.example.huge"), "x", "size 31457280\n");
        serve("feeds.example", "/alpha.xml", appcast("1.1"));
        serve("feeds.example", "/both.xml", appcast("9.0"));
        serve("feeds.example", "/plain.xml", appcast("9.0"));
        serve("feeds.example", "/slow.xml", appcast("9.0"), "drip 1 1\n");
        // The document breaks off inside a tag. The server did answer, so Broken counts as checked
        // although no version comes out of it.
        serve("feeds.example", "/broken.xml", "<rss><item><enclosure sparkle:shortVersionString=\"9\"");
        QFile::remove(Simulation::statePath("softwareupdate", "list"));
        UrlSession::defaultDeadline = std::chrono::milliseconds(3000);

        MacSystemService service(nullptr);
        // The lambda keeps its own copy of the list, and the replaced signer lookup lets the
        // unsigned test bundles pass as signed.
        service.installedApps = [bundles] { return UpdateChecker::installedApps(bundles, signedByTheirMaker); };
        QStringList published;
        // The name is captured as a pointer, which is fine for the string literals passed below
        // because they live as long as the program.
        const auto record = [&](void (MacSystemService::*signal)(), const char *name) {
            connect(&service, signal, this, [&published, name] { published.append(QString::fromLatin1(name)); });
        };
        record(&MacSystemService::isCheckingUpdatesChanged, "isCheckingUpdates");
        record(&MacSystemService::isCheckingSystemUpdatesChanged, "isCheckingSystemUpdates");
        record(&MacSystemService::appUpdatesChanged, "appUpdates");
        record(&MacSystemService::checkedAppCountChanged, "checkedAppCount");
        record(&MacSystemService::hasCheckedUpdatesChanged, "hasCheckedUpdates");
        record(&MacSystemService::systemUpdatesChanged, "systemUpdates");
        // Six seconds lie well beyond the 3000 ms web deadline, so the application results can be
        // seen while the macOS check is still running.
        QVERIFY(Simulation::setState("softwareupdate", "list", "delay 6").isEmpty());

        const qsizetype from = eventsSize();
        bool done = false;
        // Service and flag are parameters, not captures: the lambda object is gone after this
        // statement, while the coroutine keeps its parameters in its own frame. It runs up to its
        // first suspension before the call returns, which is why the flags can be checked right
        // away.
        [](MacSystemService &s, bool &flag) -> QCoro::Task<> {
            co_await s.checkUpdates();
            flag = true;
        }(service, done);
        QVERIFY(service.isCheckingUpdates() && service.isCheckingSystemUpdates());
        // The application results come while softwareupdate still runs.
        QTRY_VERIFY_WITH_TIMEOUT(service.hasCheckedUpdates(), 30000);
        QVERIFY(service.isCheckingSystemUpdates());
        QVERIFY(!service.isCheckingUpdates());
        QStringList rows;
        for (const AppUpdate &update : service.appUpdates())
            rows.append(update.name + " " + update.installed + " " + update.latest
                        + (update.isAppStore() ? " store" : ""));
        // beta goes from 3.1.0 to 3.2, so the versions are compared part by part and need not have
        // the same number of parts.
        QCOMPARE(rows, (QStringList{"Alpha 1.0 1.1", "beta 3.1.0 3.2 store"}));
        QCOMPARE(service.appUpdates().at(1).source.trackID, 7);
        // beta, Alpha, Both and Broken answered; Slow, Huge and Elsewhere did not.
        QCOMPARE(service.checkedAppCount(), 4);
        // The coroutine still refers to service and done, both locals, so it has to finish before
        // the test returns.
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(service.systemUpdates().size(), 2);
        QVERIFY(!service.systemUpdateCheckFailed());
        // The order is part of the check. The two isChecking signals appear twice, for start and
        // end, and count and rows are published before hasCheckedUpdates tells a listener that
        // they are ready.
        QCOMPARE(published,
                 (QStringList{"isCheckingSystemUpdates", "isCheckingUpdates", "checkedAppCount", "appUpdates",
                              "isCheckingUpdates", "hasCheckedUpdates", "systemUpdates", "isCheckingSystemUpdates"}));

        const QStringList gets = webGets(from);
        QVERIFY(!gets.contains("https://feeds.example/both.xml"));
        // The unencrypted feed may be asked neither as written nor quietly changed to https; both
        // forms must be absent from the log.
        QVERIFY(!gets.contains("http://feeds.example/plain.xml"));
        QVERIFY(!gets.contains("https://feeds.example/plain.xml"));
        QVERIFY(gets.contains("https://feeds.example/alpha.xml"));

        // Offline nothing counts as checked, and the macOS check fails on its own.
        const QString port = Simulation::state("network", "https-proxy").value_or(QString());
        QVERIFY(QFile::remove(Simulation::statePath("network", "https-proxy")));
        QVERIFY(Simulation::setState("softwareupdate", "list", "fail").isEmpty());
        // The same service is used again, so the count of 4, the two rows and the two system
        // updates from the first run must be replaced, not kept.
        finish([](MacSystemService &s) -> QCoro::Task<bool> {
            co_await s.checkUpdates();
            co_return true;
        }(service));
        QVERIFY(Simulation::setState("network", "https-proxy", port).isEmpty());
        QFile::remove(Simulation::statePath("softwareupdate", "list"));
        QCOMPARE(service.checkedAppCount(), 0);
        QVERIFY(service.appUpdates().isEmpty());
        QVERIFY(service.systemUpdates().isEmpty());
        QVERIFY(service.systemUpdateCheckFailed());
        // A check in which nothing answered still counts as having been made.
        QVERIFY(service.hasCheckedUpdates());
    }

    // Thirty feeds of one host that never answer: the host is asked over six connections at a
    // time, yet the check ends within one deadline (five rounds of six would take five), and
    // another host's answer still counts.
    void oneHostEndsWithinTheDeadline()
    {
        const int deadlineMs = TestTime::scaled(1000);
        UrlSession::defaultDeadline = std::chrono::milliseconds(deadlineMs);
        QStringList bundles{bundle("Shop", "com.example.shop", "1.0", {}, true)};
        serve("itunes.apple.com", "/lookup?bundleId=com.example.shop&entity=macSoftware&country=de", lookup("2.0", 9));
        // The feeds offer 9.0 over the installed 1.0, so any of them that was read after all would
        // raise the count and add a row.
        for (int i = 0; i < 30; ++i) {
            const QString target = QStringLiteral("/crowd/%1.xml").arg(i);
            serve("feeds.example", target, appcast("9.0"), "hang\n");
            bundles.append(bundle(QStringLiteral("Crowd%1").arg(i), QStringLiteral("com.example.crowd%1").arg(i), "1.0",
                                  "https://feeds.example" + target));
        }
        QFile::remove(Simulation::statePath("softwareupdate", "list"));

        MacSystemService service(nullptr);
        service.installedApps = [bundles] { return UpdateChecker::installedApps(bundles, signedByTheirMaker); };
        bool done = false;
        [](MacSystemService &s, bool &flag) -> QCoro::Task<> {
            co_await s.checkUpdates();
            flag = true;
        }(service, done);
        // The wait separates the two outcomes: with a deadline of 1000 ms it allows 3000 ms, while
        // 30 feeds in rounds of six with a deadline per round would need 5000 ms.
        QVERIFY(QTest::qWaitFor([&] { return service.hasCheckedUpdates(); }, 3 * deadlineMs));
        QCOMPARE(service.checkedAppCount(), 1);
        QCOMPARE(service.appUpdates().size(), 1);
        QCOMPARE(service.appUpdates().at(0).name, QStringLiteral("Shop"));
        // The application results are in, but the coroutine also waits for softwareupdate and
        // writes to done, so the locals must stay until it ends.
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    }
};

// Creates a QCoreApplication without any GUI, which supplies the event loop that the waits above
// need. The .moc file is included because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(UpdatesSimTest)
#include "UpdatesSimTest.moc"
