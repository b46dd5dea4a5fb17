/*
 * Tests the updater's decisions with prepared answers and a clock set by hand. readRelease is fed
 * raw answers directly; check, checkOnLaunch, skip and promptShown run on a Fixture whose fetch
 * returns its answer member and counts the requests. The time of the last check and the skipped
 * version go through the Fixture's defaults file, and this is how one check influences the next.
 * Further tests read versions from bundles built on the spot and pin the texts used for the
 * installation.
 */
#include "SelfUpdater.h"
#include "Defaults.h"
#include "Finish.h"

#include "PropertyList.h"

#include "UserDefaults.h"
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

// The release check against answers handed in through the request seam: what GitHub's answer
// must hold, what each outcome publishes, the launch check's day, and skipping.
namespace {

// One sentence for an unreachable server and for an answer without a usable release; it appears
// after manual checks only.
const QString unreachable =
    QStringLiteral("GitHub war gerade nicht erreichbar, oder es gibt dort noch keine Version zum Herunterladen.");

// assets is inserted as raw JSON, so a test can pass something that is no list. extra has to begin
// with a comma, as in ,"body":"…". Nothing is escaped.
QByteArray release(const QByteArray &tag, const QByteArray &assets, const QByteArray &extra = {})
{
    return "{\"tag_name\":\"" + tag
           + "\",\"html_url\":\"https://github.com/clearnook/clearnook/releases/latest\",\"assets\":" + assets + extra
           + "}";
}

// A list with one asset. Without a url it gets an https address ending in the name; a given url is
// used as it is.
QByteArray zipAsset(const QByteArray &name = "Clearnook-2.0.zip", const QByteArray &url = {})
{
    return "[{\"name\":\"" + name + "\",\"browser_download_url\":\""
           + (url.isEmpty() ? "https://github.com/clearnook/clearnook/releases/download/v2/" + name : url) + "\"}]";
}

// An updater at version 1.9 cut off from network and system time. defaults comes after the folder
// it lies in and before the updater that points to it. The lambdas capture this, so the object has
// to stay where it was built.
struct Fixture {
    QTemporaryDir dir;
    Defaults defaults{UserDefaults::openAt(dir.filePath("defaults.plist"))};
    SelfUpdater updater{
        QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"}, {"CFBundleShortVersionString", "1.9"}}, false};
    // Seconds. It stands still unless a test moves it, so stored times can be compared exactly.
    double clock = 1800000000.0;
    int requests = 0;
    QUrl asked;
    // What the defaults held at the moment of the request. It shows that the time was written
    // before and not after the answer.
    double storedWhenAsked = 0;
    // Newer than 1.9, so a test that changes nothing gets an offer.
    UrlSession::Response answer{0, 200, release("v2.0", zipAsset(), ",\"body\":\"<b>Neu</b>\"")};

    Fixture()
    {
        if (!dir.isValid())
            qFatal("no temporary folder");
        updater.defaults = &defaults;
        updater.now = [this] { return clock; };
        updater.fetch = [this](QUrl url) -> QCoro::Task<UrlSession::Response> {
            ++requests;
            asked = url;
            storedWhenAsked = defaults.value(SelfUpdater::lastCheckKey).toDouble();
            // A copy: the task moves from what it returns, and a later check gets the same answer.
            co_return UrlSession::Response(answer);
        };
    }
};

} // namespace

// Lets QtTest carry a Response in a data column, as outcomes_data does. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(UrlSession::Response)

class SelfUpdaterTest : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version"); // empty: a failure

        QTest::newRow("a release") << 200 << release("v1.10.0", zipAsset()) << "1.10.0";
        // The tag is reduced to the bare version: a v in either case goes, with the blank after
        // it, and in the next row also at the end.
        QTest::newRow("tag V 2.0") << 200 << release("V 2.0", zipAsset()) << "2.0";
        QTest::newRow("tag 2.0v") << 200 << release("2.0v", zipAsset()) << "2.0";
        // The body would be a valid release, so the status alone decides.
        QTest::newRow("status 404") << 404 << release("v2", zipAsset()) << "";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>rate limited</html>") << "";
        QTest::newRow("a list") << 200 << QByteArray("[]") << "";
        QTest::newRow("tag not text") << 200
                                      << QByteArray(
                                             "{\"tag_name\":2,\"html_url\":\"https://x.example/\",\"assets\":[]}")
                                      << "";
        QTest::newRow("no page") << 200 << QByteArray("{\"tag_name\":\"v2\",\"assets\":" + zipAsset() + "}") << "";
        // The page's address is held to https like the download's. A file or an app's scheme makes
        // the whole answer a failure, not just the page.
        QTest::newRow("page as a file")
            << 200
            << QByteArray("{\"tag_name\":\"v2\",\"html_url\":\"file:///Applications/Calculator.app\",\"assets\":"
                          + zipAsset() + "}")
            << "";
        QTest::newRow("page as an app")
            << 200
            << QByteArray("{\"tag_name\":\"v2\",\"html_url\":\"x-apple.systempreferences:x\",\"assets\":" + zipAsset()
                          + "}")
            << "";
        QTest::newRow("assets not a list") << 200 << release("v2", "{}") << "";
        QTest::newRow("no zip")
            << 200 << release("v2", "[{\"name\":\"notes.txt\",\"browser_download_url\":\"https://x.example/n\"}]")
            << "";
        // This row shows only that a release is found; which of the two zips it takes is checked
        // in firstZipIsTheOneChosen.
        QTest::newRow("the first zip, case ignored")
            << 200
            << release("v2", "[{\"name\":\"notes.txt\",\"browser_download_url\":\"https://x.example/n\"},"
                             "{\"name\":\"Clearnook-1.3.ZIP\",\"browser_download_url\":\"https://x.example/upper\"},"
                             "{\"name\":\"Clearnook-1.3.zip\",\"browser_download_url\":\"https://x.example/lower\"}]")
            << "2";
        // The first zip is chosen by its name, and its address is judged afterwards. If that
        // fails, the https address of b.zip does not save the answer.
        QTest::newRow("the chosen zip unencrypted, no second choice")
            << 200
            << release("v2", "[{\"name\":\"a.zip\",\"browser_download_url\":\"http://x.example/a.zip\"},"
                             "{\"name\":\"b.zip\",\"browser_download_url\":\"https://x.example/b.zip\"}]")
            << "";
        // QUrl turns a scheme into small letters, so this refusal requires a look at the address
        // as it was written.
        QTest::newRow("scheme in capitals") << 200 << release("v2", zipAsset("a.zip", "HTTPS://x.example/a.zip")) << "";
        QTest::newRow("no scheme") << 200 << release("v2", zipAsset("a.zip", "//x.example/a.zip")) << "";
        // No integer type holds 10240 digits. The version has to come back as text, complete and
        // unshortened.
        QTest::newRow("a 10 KB tag") << 200 << release(QByteArray(10240, '9'), zipAsset()) << QString(10240, '9');
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        const std::optional<ClearnookRelease> found = SelfUpdater::readRelease(status, body);
        // No release becomes an empty string, which equals the empty version of the failing rows.
        QCOMPARE(found ? found->version : QString(), version);
        if (found) {
            QVERIFY(found->downloadURL.scheme() == QLatin1String("https"));
            QVERIFY(found->pageURL.scheme() == QLatin1String("https"));
        }
    }

    void firstZipIsTheOneChosen()
    {
        const auto found = SelfUpdater::readRelease(
            200, release("v2", "[{\"name\":\"Clearnook-1.3.ZIP\",\"browser_download_url\":\"https://x.example/upper\"},"
                               "{\"name\":\"b.zip\",\"browser_download_url\":\"https://x.example/lower\"}]"));
        QVERIFY(found);
        // The .ZIP comes first and wins over the later .zip, so letter case gives no preference.
        QCOMPARE(found->downloadURL, QUrl("https://x.example/upper"));
        // Without a body in the answer the notes are empty, and the release still counts.
        QCOMPARE(found->notes, QString());
    }

    // What each outcome publishes, manual and automatic.
    void outcomes_data()
    {
        QTest::addColumn<UrlSession::Response>("answer");
        QTest::addColumn<bool>("manual");
        // Stored as the skipped version before the check; empty stores nothing.
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("prompt");

        const UrlSession::Response newer{0, 200, release("v2.0", zipAsset(), ",\"body\":\"<b>Neu</b>\"")};
        const UrlSession::Response same{0, 200, release("v1.9.0", zipAsset())};
        const UrlSession::Response missing{0, 404, "{\"message\":\"Not Found\"}"};
        // A transfer that failed has an error and no status, while the 404 above has a status and
        // no error. Both lead to the same sentence.
        const UrlSession::Response timedOut{UrlSession::errorTimedOut, 0, {}};
        QTest::newRow("newer, manual") << newer << true << ""
                                       << "" << true;
        QTest::newRow("newer, automatic") << newer << false << ""
                                          << "" << true;
        // Skipping silences automatic checks only; the next row asks by hand and gets the prompt
        // for the same version.
        QTest::newRow("skipped, automatic") << newer << false << "2.0"
                                            << "" << false;
        QTest::newRow("skipped, manual") << newer << true << "2.0"
                                         << "" << true;
        // A skip holds for exactly the stored version: with 1.95 skipped, 2.0 is still offered.
        QTest::newRow("another skipped") << newer << false << "1.95"
                                         << "" << true;
        // 1.9.0 counts as equal to the running 1.9, so the added zero makes no newer version. The
        // sentence names the running version, not the tag.
        QTest::newRow("not newer, manual") << same << true << ""
                                           << "Du hast die neueste Version (1.9)." << false;
        QTest::newRow("not newer, automatic") << same << false << ""
                                              << "" << false;
        QTest::newRow("404, manual") << missing << true << "" << unreachable << false;
        QTest::newRow("404, automatic") << missing << false << ""
                                        << "" << false;
        QTest::newRow("timed out, manual") << timedOut << true << "" << unreachable << false;
    }

    void outcomes()
    {
        QFETCH(UrlSession::Response, answer);
        QFETCH(bool, manual);
        QFETCH(QString, skipped);
        Fixture f;
        f.answer = answer;
        if (!skipped.isEmpty())
            f.defaults.setValue(SelfUpdater::skippedKey, skipped);
        finish(f.updater.check(manual));
        QCOMPARE(f.requests, 1);
        QCOMPARE(f.asked, QUrl("https://api.github.com/repos/clearnook/clearnook/releases/latest"));
        // The time is stored before the request, for every check.
        QCOMPARE(f.storedWhenAsked, f.clock);
        QTEST(f.updater.message(), "message");
        QTEST(f.updater.showPrompt(), "prompt");
        QVERIFY(!f.updater.isChecking());
        // Only rows with a prompt are sure to have a release; available() may be empty in the
        // others.
        if (f.updater.showPrompt()) {
            QCOMPARE(f.updater.available()->version, QStringLiteral("2.0"));
            QCOMPARE(f.updater.available()->notes, QStringLiteral("<b>Neu</b>"));
        }
    }

    // A request that ends by an exception still ends the check: the menu's entry comes back.
    void requestThatThrowsEndsTheCheck()
    {
        Fixture f;
        f.updater.fetch = [](QUrl) -> QCoro::Task<UrlSession::Response> {
            // The co_return below is never reached, but it makes the lambda a coroutine. The
            // exception is therefore kept in the task and appears where the updater awaits it, not
            // at the call.
            throw std::runtime_error("no network stack");
            co_return {};
        };
        QSignalSpy checking(&f.updater, &SelfUpdater::isCheckingChanged);
        // Has to be announced before the check runs. QtTest also fails the test if the warning
        // does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("update check ended by an exception: no network stack"));
        f.updater.checkFromMenu();
        // checkFromMenu() gives back no task to wait for, so the test waits for the two changes of
        // the state, on and off again.
        QTRY_COMPARE(checking.count(), 2);
        QVERIFY(!f.updater.isChecking());
    }

    // A release that is not newer leaves the one found earlier; skipping keeps it and hides the prompt.
    void availableStaysAndSkip()
    {
        Fixture f;
        finish(f.updater.check(false));
        QVERIFY(f.updater.available());
        f.updater.skip();
        QVERIFY(!f.updater.showPrompt());
        // The version is stored without the tag's v, in the form the skip is compared in.
        QCOMPARE(f.defaults.value(SelfUpdater::skippedKey).toString(), QStringLiteral("2.0"));
        // 1.0 is older than the running 1.9, so this check finds nothing to offer and must not
        // clear the 2.0 found before.
        f.answer = {0, 200, release("v1.0", zipAsset())};
        finish(f.updater.check(true));
        QCOMPARE(f.updater.available()->version, QStringLiteral("2.0"));
    }

    void launchCheckOncePerDay_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("checks");
        // Has to equal Fixture::clock, from which the age of the stored time is counted.
        const double clock = 1800000000.0;
        QTest::newRow("never checked") << QVariant() << true;
        // More than a day has to have passed: an age of 86400 s asks nothing, 86401 s in the next
        // row does.
        QTest::newRow("exactly a day ago") << QVariant(clock - 86400) << false;
        QTest::newRow("a day and a second ago") << QVariant(clock - 86401) << true;
        QTest::newRow("an hour ago") << QVariant(clock - 3600) << false;
        // After the clock was set back, the stored time would otherwise block the check until that
        // moment came round again.
        QTest::newRow("in the future") << QVariant(clock + 3600) << true;
        // Comparisons with NaN are false, so a plain test for "older than a day" would never let a
        // check through again.
        QTest::newRow("not a number") << QVariant(std::nan("")) << true;
        QTest::newRow("endless") << QVariant(std::numeric_limits<double>::infinity()) << true;
        QTest::newRow("endless past") << QVariant(-std::numeric_limits<double>::infinity()) << true;
    }

    void launchCheckOncePerDay()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, checks);
        Fixture f;
        // An invalid QVariant stands for a key that was never written, so nothing is set.
        if (stored.isValid())
            f.defaults.setValue(SelfUpdater::lastCheckKey, stored);
        finish(f.updater.checkOnLaunch());
        QCOMPARE(f.requests, checks ? 1 : 0);
        // The check at launch stays silent, whether it asked or not.
        QCOMPARE(f.updater.message(), QString());
    }

    // A release found is the day's check only once its sheet showed: a program that ends before
    // (under the welcome sheet) asks again at its next start; every other outcome keeps the day.
    void offerNotShownIsNoDaysCheck_data()
    {
        QTest::addColumn<QVariant>("stored"); // before the check
        QTest::addColumn<QByteArray>("tag");  // empty: GitHub not reachable
        QTest::addColumn<bool>("offered");
        // The same value as Fixture::clock, so the second row's stored time lies exactly 172800 s
        // before the check.
        const double clock = 1800000000.0;
        QTest::newRow("first check, a newer release") << QVariant() << QByteArray("v2.0") << true;
        QTest::newRow("two days later, a newer release") << QVariant(clock - 2 * 86400) << QByteArray("v2.0") << true;
        QTest::newRow("nothing newer") << QVariant() << QByteArray("v1.9") << false;
        QTest::newRow("not reachable") << QVariant(clock - 2 * 86400) << QByteArray() << false;
    }
    void offerNotShownIsNoDaysCheck()
    {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, tag);
        QFETCH(bool, offered);
        Fixture f;
        if (stored.isValid())
            f.defaults.setValue(SelfUpdater::lastCheckKey, stored);
        if (tag.isEmpty())
            f.answer = {UrlSession::errorCannotFindHost, 0, {}};
        else
            f.answer = {0, 200, release(tag, zipAsset())};
        finish(f.updater.checkOnLaunch());
        QCOMPARE(f.updater.showPrompt(), offered);
        // Each check writes its time before it asks, so after an offer the former value has to be
        // put back. In the row two days later that is 1799827200 again, and in the first row the
        // key has to be gone. Otherwise 1800000000 stays.
        QCOMPARE(f.defaults.value(SelfUpdater::lastCheckKey), offered ? stored : QVariant(f.clock));

        // The next start, an hour later.
        f.clock += 3600;
        // An hour is less than a day, so the stored time of the other outcomes keeps this start
        // from asking. After an offer nothing new is stored, and a second request goes out.
        finish(f.updater.checkOnLaunch());
        QCOMPARE(f.requests, offered ? 2 : 1);
        if (!offered)
            return;
        // Its sheet shows a minute after the check: the day counts from the check.
        f.clock += 60;
        // The second check ran at 1800003600 and the sheet shows at 1800003660. Stored is
        // 1800003600, so a sheet left waiting does not push back the next day's check.
        f.updater.promptShown();
        QCOMPARE(f.defaults.value(SelfUpdater::lastCheckKey), QVariant(f.clock - 60));
        f.clock += 3600;
        // Now 3660 s after the recorded check: the day is used up and no third request is made.
        finish(f.updater.checkOnLaunch());
        QCOMPARE(f.requests, 2);
    }

    // Without a repository nothing is asked and nothing stored; a manual check says why.
    void notConfigured()
    {
        Fixture f;
        // Without a slash there is no owner and name, so this value counts as no repository.
        SelfUpdater bare(QVariantMap{{"ClearnookUpdateRepo", "clearnook"}}, false);
        bare.defaults = &f.defaults;
        // The copied lambda still points to f, so requests made by bare are counted in f.requests.
        // f therefore has to outlive bare.
        bare.fetch = f.updater.fetch;
        finish(bare.checkOnLaunch());
        finish(bare.check(false));
        QCOMPARE(bare.message(), QString());
        finish(bare.check(true));
        QCOMPARE(bare.message(), QStringLiteral("Für Clearnook ist noch kein GitHub-Projekt für Updates eingetragen."));
        QCOMPARE(f.requests, 0);
        // The time is not stored either, so a check that could not ask does not use up the day.
        QVERIFY(!f.defaults.contains(SelfUpdater::lastCheckKey));
    }

    // The version inside a new bundle: only a plain, readable Info.plist of a sensible size counts,
    // and reading never waits.
    void bundleVersion_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("text") << "plist" << QVariant(QStringLiteral("0.2.0"));
        QTest::newRow("missing key") << "no key" << QVariant();
        QTest::newRow("not text") << "number" << QVariant();
        QTest::newRow("unreadable") << "unreadable" << QVariant();
        // Opening a FIFO for reading waits until someone writes. A reader that opens the path
        // without care would hang here instead of failing.
        QTest::newRow("FIFO") << "fifo" << QVariant();
        QTest::newRow("100 MB") << "huge" << QVariant();
        // Refused although the link leads to a readable plist with a version: the entry itself has
        // to be a plain file.
        QTest::newRow("a link to a plist") << "link" << QVariant();
        QTest::newRow("garbage") << "garbage" << QVariant();
        QTest::newRow("missing") << "none" << QVariant();
    }

    void bundleVersion()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, expected);
        QTemporaryDir dir;
        const QString bundle = dir.filePath("Clearnook.app");
        const QString info = bundle + "/Contents/Info.plist";
        QVERIFY(QDir().mkpath(bundle + "/Contents"));
        const QVariantMap plist{{"CFBundleShortVersionString", "0.2.0"}};
        // The unreadable and the huge case start from a valid plist, so nothing but the permission
        // or the size can be the reason for the refusal.
        if (kind == "plist" || kind == "unreadable" || kind == "huge")
            QVERIFY(PropertyList::writeFile(info, plist, PropertyList::Format::Xml));
        if (kind == "no key")
            QVERIFY(PropertyList::writeFile(info, QVariantMap{{"CFBundleVersion", "2"}}, PropertyList::Format::Xml));
        if (kind == "number")
            QVERIFY(PropertyList::writeFile(info, QVariantMap{{"CFBundleShortVersionString", qint64(2)}},
                                            PropertyList::Format::Binary));
        if (kind == "unreadable")
            QVERIFY(QFile::setPermissions(info, {}));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(info).constData(), 0644), 0);
        // Grows the valid plist to 104857600 bytes by extending the file, without writing that
        // much content.
        if (kind == "huge")
            QVERIFY(QFile::resize(info, 100 * 1024 * 1024));
        if (kind == "link") {
            QVERIFY(PropertyList::writeFile(dir.filePath("elsewhere.plist"), plist, PropertyList::Format::Xml));
            QVERIFY(QFile::link(dir.filePath("elsewhere.plist"), info));
        }
        if (kind == "garbage") {
            QFile file(info);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a property list");
        }
        // Permissions do not stop root, so the refusal expected here cannot be shown.
        if (kind == "unreadable" && ::geteuid() == 0)
            QSKIP("root reads every file");
        const std::optional<QString> version = SelfUpdater::bundleVersion(bundle);
        // No version becomes an invalid QVariant, which differs from an empty text.
        QCOMPARE(version ? QVariant(*version) : QVariant(), expected);
    }

    void installationTexts()
    {
        // kill -0 sends no signal and just asks whether the process exists. After 100 rounds of
        // 0.1 s, about 10 s, the bundle is opened even if the process is still there. "$0" takes
        // the path from the arguments, so it needs no quoting in the text.
        QCOMPARE(SelfUpdater::relaunchScript(4711),
                 QStringLiteral("for i in $(seq 1 100); do kill -0 4711 2>/dev/null || break; sleep 0.1; done; "
                                "/usr/bin/open \"$0\""));
        QCOMPARE(SelfUpdater::notarizedRequirement,
                 QStringLiteral("anchor apple generic and identifier \"de.clearnook.Clearnook\" and certificate "
                                "1[field.1.2.840.113635.100.6.2.6] exists and certificate "
                                "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = "
                                "\"CN8K4L2Q7X\""));
        std::optional<CodeSigning::Requirement> requirement;
        // The comparison above would accept a text with a syntax error on both sides, so the
        // requirement also has to compile.
        QCOMPARE(CodeSigning::createRequirement(SelfUpdater::notarizedRequirement, requirement),
                 CodeSigning::errSecSuccess);
    }
};

QTEST_GUILESS_MAIN(SelfUpdaterTest)
#include "SelfUpdaterTest.moc"
