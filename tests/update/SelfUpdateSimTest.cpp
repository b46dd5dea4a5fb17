/*
 * Exercises UrlSession::download and the release check over HTTPS against files served from
 * /private/var/macsim/web/<host>/<path>. A test writes the file for an address, and a .how file
 * beside it when the server is to redirect, drip or fail, then starts the request and compares the
 * result with what lies on disk. The served files outlive a test, so each test sets the ones it
 * relies on. Log entries are told apart by the log's size before the request.
 */
#include "Defaults.h"
#include "Finish.h"
#include "SelfUpdater.h"
#include "Simulation.h"
#include "TestFiles.h"

#include "UserDefaults.h"
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The release check over real HTTPS to the sample Mac's stand-in GitHub (variant "web"): a newer
// release is offered, and a server that drips its answer ends the check instead of holding it.
class SelfUpdateSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Downloads into a file: whole answers only, within their pause, time and size.
    void downloads_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        // Compared only in rows without an error, so the numbers in the failing rows are not
        // checked.
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("whole") << QByteArray() << 0 << 200 << qint64(5000);
        QTest::newRow("redirected to the asset host")
            << QByteArray("redirect 302 https://objects.githubusercontent.com/asset.zip\n") << 0 << 200 << qint64(5000);
        QTest::newRow("redirected to http")
            << QByteArray("redirect 302 http://objects.githubusercontent.com/asset.zip\n")
            << UrlSession::errorAppTransportSecurityRequiresSecureConnection << 0 << qint64(0);
        // An HTTP status is no error of the transfer: error stays 0 and the 5000 bytes are
        // counted, but ok() is false and no file may remain.
        QTest::newRow("missing") << QByteArray("status 404\n") << 0 << 404 << qint64(5000);
        // The limit set in downloads() is 10000 bytes, between the 5000 that pass and the 20000
        // here.
        QTest::newRow("larger than allowed")
            << QByteArray("size 20000\n") << UrlSession::errorDataLengthExceedsMaximum << 0 << qint64(0);
        // Compressed transfer does not lift the limit: the same size fails with the same error.
        QTest::newRow("larger, compressed")
            << QByteArray("size 20000\ngzip\n") << UrlSession::errorDataLengthExceedsMaximum << 0 << qint64(10001);
        // The pause of 3 s is longer than the idle limit of 1.5 s.
        QTest::newRow("a long pause") << QByteArray("drip 1000 3\n") << UrlSession::errorTimedOut << 0 << qint64(1000);
        // Pauses of 0.5 s stay within the idle limit, but 5000 bytes in pieces of 100 take about
        // 25 s, so the total limit of 2.5 s ends it.
        QTest::newRow("too slow in all") << QByteArray("drip 100 0.5\n") << UrlSession::errorTimedOut << 0
                                         << qint64(-1);
    }

    void downloads()
    {
        QFETCH(QByteArray, how);
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(qint64, bytes);
        const QByteArray content(5000, 'z');
        const QString asset = "/private/var/macsim/web/objects.githubusercontent.com/asset.zip";
        QVERIFY(TestFiles::writeFile(asset, content));
        // A .how at the redirect's target would steer the second answer as well.
        QFile::remove(asset + ".how");
        const QString release = "/private/var/macsim/web/github.com/clearnook/clearnook/releases/download/v0.2.0/a.zip";
        QVERIFY(TestFiles::writeFile(release, content));
        // Written in every row, with a plain 200 for an empty "how", so the steering of the row
        // before cannot stay in force.
        if (how.startsWith("redirect"))
            QVERIFY(TestFiles::writeFile(release + ".how", how));
        else
            QVERIFY(TestFiles::writeFile(release + ".how", how.isEmpty() ? QByteArray("status 200\n") : how));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("a.zip");
        UrlSession::DownloadLimits limits;
        limits.idle = std::chrono::milliseconds(1500);
        limits.total = std::chrono::milliseconds(2500);
        limits.maxBytes = 10000;
        std::optional<UrlSession::Download> result;
        // The lambda captures nothing on purpose: it is gone at the end of this statement while
        // the coroutine goes on, and captures would go with it. Path and limits are copied into
        // the coroutine; result is a reference and has to live until it is set.
        [](QString path, UrlSession::DownloadLimits l, std::optional<UrlSession::Download> &out) -> QCoro::Task<> {
            out = co_await UrlSession::download(
                QUrl("https://github.com/clearnook/clearnook/releases/download/v0.2.0/a.zip"), path, {}, l);
        }(target, limits, result);
        // Runs the event loop, without which the download would not move. 30 s is well above the
        // limits of the download itself.
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
        QCOMPARE(result->error, error);
        QCOMPARE(result->status, status);
        if (bytes >= 0 && error == 0)
            QCOMPARE(result->bytes, bytes);
        // A file at the target means a whole, successful answer: neither a broken-off transfer nor
        // the body of a 404 leaves one.
        QCOMPARE(QFile::exists(target), result->ok());
        if (result->ok()) {
            QCOMPARE(TestFiles::readFile(target), content);
            // 0600: the owner's bits, which Qt also reports as the user's.
            QCOMPARE(QFile::permissions(target),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        }
    }

    // A name that exists is never written through.
    void downloadRefusesAnExistingName()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("a.zip");
        // The link points to a file that does not exist. QFile::exists would call the name free,
        // while an ordinary open for writing would create .zshrc through the link. The last check
        // therefore needs .zshrc to be absent from the start.
        QVERIFY(QFile::link("/Users/anna/.zshrc", target));
        std::optional<UrlSession::Download> result;
        [](QString path, std::optional<UrlSession::Download> &out) -> QCoro::Task<> {
            out = co_await UrlSession::download(QUrl("https://objects.githubusercontent.com/asset.zip"), path);
        }(target, result);
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
        QCOMPARE(result->error, UrlSession::errorCannotCreateFile);
        QVERIFY(!QFile::exists("/Users/anna/.zshrc"));
    }

    void releaseOverTheWeb()
    {
        // Host and path of the address the updater asks for, as folders.
        const QString latest = "/private/var/macsim/web/api.github.com/repos/clearnook/clearnook/releases/latest";
        QVERIFY(TestFiles::writeFile(
            latest,
            "{\"tag_name\":\"v0.2.0\",\"html_url\":\"https://github.com/clearnook/clearnook/releases/tag/v0.2.0\","
            "\"body\":\"<b>Schneller</b>\",\"assets\":[{\"name\":\"Clearnook-0.2.0.zip\",\"browser_download_url\":"
            "\"https://github.com/clearnook/clearnook/releases/download/v0.2.0/Clearnook-0.2.0.zip\"}]}"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Defaults defaults(UserDefaults::openAt(dir.filePath("defaults.plist")));
        SelfUpdater updater(
            QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"}, {"CFBundleShortVersionString", "0.1.0"}},
            false);
        // fetch is left alone here, so the updater's own request goes out.
        updater.defaults = &defaults;

        const qsizetype before = TestFiles::readFile(Simulation::eventsPath()).size();
        finish(updater.check(false));
        QVERIFY(updater.available());
        QCOMPARE(updater.available()->version, QStringLiteral("0.2.0"));
        // Markup in the notes is passed on as text, neither removed nor interpreted.
        QCOMPARE(updater.available()->notes, QStringLiteral("<b>Schneller</b>"));
        QVERIFY(updater.showPrompt());
        QVERIFY(TestFiles::readFile(Simulation::eventsPath())
                    .mid(before)
                    .contains("\tweb\tget\thttps://api.github.com/repos/clearnook/clearnook/releases/latest\n"));

        // A server that drips: the check ends at its deadline, with the sentence of a failure.
        QVERIFY(TestFiles::writeFile(latest + ".how", "drip 1 1\n"));
        // Shared by the whole process, so it is set back right after the check, before a
        // comparison can return. At one byte a second the answer of more than 200 bytes would take
        // minutes; the check has to end after 2 s.
        UrlSession::defaultDeadline = std::chrono::milliseconds(2000);
        // A manual check, because an automatic one fails without a message.
        finish(updater.check(true));
        UrlSession::defaultDeadline = std::chrono::milliseconds(60000);
        QVERIFY(!updater.isChecking());
        QCOMPARE(updater.message(),
                 QStringLiteral(
                     "GitHub war gerade nicht erreichbar, oder es gibt dort noch keine Version zum Herunterladen."));
    }
};

// Supplies the QCoreApplication whose event loop the requests need.
QTEST_GUILESS_MAIN(SelfUpdateSimTest)
#include "SelfUpdateSimTest.moc"
