/*
 * Checks the update checker's readers against fixed input: store lookup JSON, appcast XML, the
 * printed output of a software update run, and application bundles written into temporary
 * directories. Tables hold the cases, and each loop sets a trace, so a failed expectation names
 * its row. The small helpers build the installed application and the XML around the items, and
 * reduce an answer to its newest version so that one comparison covers both update and no update.
 * No test fetches anything; web answers are handed over as bytes. The signature test also changes
 * the environment variable MACSIM_ROOT, which is shared by the whole process, and puts the old
 * value back at its end.
 */
#include "UpdateChecker.h"
#include "PropertyList.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace UpdateChecker;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Builds an application with no store flag and no feed address, so only the two version strings
// differ between cases. The values are given by position and must follow the order of the struct's
// fields.
InstalledApp app(const char *shortVersion, const char *build = "1")
{
    return InstalledApp{QStringLiteral("/Applications/Maker.app"),
                        QStringLiteral("Maker"),
                        QStringLiteral("com.example.maker"),
                        q(shortVersion),
                        q(build),
                        false,
                        std::nullopt};
}

// Puts items into a complete document that declares the sparkle prefix. The adjacent literals join
// before the plus, so the sum starts with one literal and a QByteArray.
QByteArray appcast(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel>"
           + items + "</channel></rss>";
}

// An answer without an update and a body that could not be read both give nullopt here. Tests that
// care about the difference must check answered as well.
std::optional<QString> latestOf(const Answer &answer)
{
    return answer.update ? std::optional(answer.update->latest) : std::nullopt;
}

} // namespace

// Each pair in both directions: the first is newer than the second exactly when `newer`; the
// second is never newer when the first is, nor is either newer than itself.
TEST(UpdateChecker, IsNewerBothWays)
{
    struct Case {
        const char *candidate;
        const char *current;
        bool newer;        // candidate newer than current
        bool olderIsNewer; // current newer than candidate
    };
    // Versions compare as lists of digit runs, and runs that are absent count as zero: 2.0 equals
    // 2, and 2.0.1 beats it. Other text only separates, so 1.2b3 reads as 1, 2, 3 and beats 1.2,
    // while 1.2-beta adds no number and is equal. A run is dropped whole: 1² leaves nothing and is
    // therefore older than 1, whereas 1.２ loses only its second run and stays equal. The limit is
    // the signed one, so 9223372036854775807 still counts and the next number does not.
    const Case cases[] = {
        {"1.10", "1.9", true, false},
        {"2.0", "2", false, false},
        {"2", "2.0.1", false, true},
        {"1.2b3", "1.2", true, false},
        {"1.2-beta", "1.2", false, false},
        {"Release 2", "1.9.9", true, false},
        {"1.0 (45)", "1.0 (44)", true, false},
        {"", "0", false, false},
        {"1", "", true, false},
        {"01.02", "1.2", false, false},
        // Digits of other scripts, full-width, mathematical and superscript digits are dropped.
        {"1.٣", "1", false, false},
        {"1.２", "1", false, false},
        {"1.𝟙", "1", false, false},
        {"1²", "1", false, true},
        // Past 64 bits: the run is dropped.
        {"1.9223372036854775808", "1", false, false},
        {"1.9223372036854775807", "1", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.current);
        EXPECT_EQ(isNewer(q(c.candidate), q(c.current)), c.newer);
        EXPECT_EQ(isNewer(q(c.current), q(c.candidate)), c.olderIsNewer);
        // Also covers strings whose runs are dropped: a value that cannot be read must still equal
        // itself.
        EXPECT_FALSE(isNewer(q(c.candidate), q(c.candidate)));
    }
}

TEST(UpdateChecker, LookupAddressKeepsEachValueWhole)
{
    // The country goes in as DE and comes out in lower case. The fully encoded form is compared
    // because the default one may show escaped characters decoded.
    EXPECT_EQ(
        lookupUrl(QStringLiteral("com.example.maker"), QStringLiteral("DE")).toString(QUrl::FullyEncoded),
        QStringLiteral("https://itunes.apple.com/lookup?bundleId=com.example.maker&entity=macSoftware&country=de"));
    // Without a country the address falls back to de, so the query is the same as for DE.
    EXPECT_EQ(lookupUrl(QStringLiteral("com.example.maker"), std::nullopt).query(),
              QStringLiteral("bundleId=com.example.maker&entity=macSoftware&country=de"));
    EXPECT_EQ(lookupUrl(QStringLiteral("com.example.maker"), QStringLiteral("CH")).query(),
              QStringLiteral("bundleId=com.example.maker&entity=macSoftware&country=ch"));
    // Every separator in the identifier must be escaped. A bare & would start another parameter, a
    // bare # would cut off entity and country as a fragment, and a bare + may be read as a space.
    const QUrl odd = lookupUrl(QStringLiteral("a&b=c#d+e f"), QStringLiteral("DE"));
    EXPECT_EQ(
        odd.toString(QUrl::FullyEncoded),
        QStringLiteral("https://itunes.apple.com/lookup?bundleId=a%26b%3Dc%23d%2Be%20f&entity=macSoftware&country=de"));
}

TEST(UpdateChecker, LookupAnswers)
{
    struct Case {
        const char *what;
        QByteArray body;
        const char *installed;
        // True when the body is an object with a list of results, even if nothing in that list is
        // of use. A false value means the question stays open, which is not the same as being up
        // to date.
        bool answered;
        std::optional<QString> latest;
        // Zero stands for no usable id. It is compared only when there is an update, so in rows
        // without one the value has no effect.
        qint64 trackID;
    };
    // Only the first mac-software entry is looked at: with 1.5 before 8 the answer is 1.5. An
    // entry that is no object spoils the list, so [1, {version 3}] gives no update though 3 is
    // newer than 1. A track id that is a fraction, text or too large costs only the id, not the
    // update. The largest id must survive exactly; passing it through a double would round
    // 9223372036854775807 up to a value that no longer fits.
    const Case cases[] = {
        {"newer with track id", R"({"results":[{"kind":"mac-software","version":"3.2","trackId":123}]})", "3.1.0", true,
         QStringLiteral("3.2"), 123},
        {"equal once padded", R"({"results":[{"kind":"mac-software","version":"2.1","trackId":5}]})", "2.1.0", true,
         std::nullopt, 0},
        {"only an iOS result", R"({"results":[{"kind":"software","version":"9"}]})", "1", true, std::nullopt, 0},
        {"the first mac result counts",
         R"({"results":[{"kind":"software","version":"9"},{"kind":"mac-software","version":"1.5"},{"kind":"mac-software","version":"8"}]})",
         "1", true, QStringLiteral("1.5"), 0},
        {"no track id", R"({"results":[{"kind":"mac-software","version":"2"}]})", "1", true, QStringLiteral("2"), 0},
        {"fractional track id", R"({"results":[{"kind":"mac-software","version":"2","trackId":1.5}]})", "1", true,
         QStringLiteral("2"), 0},
        {"track id as text", R"({"results":[{"kind":"mac-software","version":"2","trackId":"7"}]})", "1", true,
         QStringLiteral("2"), 0},
        {"track id past 64 bits",
         R"({"results":[{"kind":"mac-software","version":"2","trackId":18446744073709551616}]})", "1", true,
         QStringLiteral("2"), 0},
        {"largest track id", R"({"results":[{"kind":"mac-software","version":"2","trackId":9223372036854775807}]})",
         "1", true, QStringLiteral("2"), 9223372036854775807},
        {"version not text", R"({"results":[{"kind":"mac-software","version":3}]})", "1", true, std::nullopt, 0},
        {"results of other things", R"({"results":[1,{"kind":"mac-software","version":"3"}]})", "1", true, std::nullopt,
         0},
        {"results not a list", R"({"results":{}})", "1", false, std::nullopt, 0},
        {"a list at the top", R"([{"results":[]}])", "1", false, std::nullopt, 0},
        {"HTML error page", "<html><body>503</body></html>", "1", false, std::nullopt, 0},
        {"truncated", R"({"results":[{"kind":"mac-software","version":"3")", "1", false, std::nullopt, 0},
        {"empty", "", "1", false, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = readLookup(c.body, app(c.installed));
        EXPECT_EQ(answer.answered, c.answered);
        EXPECT_EQ(latestOf(answer), c.latest);
        // The source and the installed version exist only inside an update, so rows that expect
        // none stop at the comparison above.
        if (answer.update) {
            EXPECT_TRUE(answer.update->isAppStore());
            EXPECT_EQ(answer.update->source.trackID, c.trackID);
            EXPECT_EQ(answer.update->installed, q(c.installed));
        }
    }
}

TEST(UpdateChecker, AppcastChoosesTheNewestWithoutChannel)
{
    struct Case {
        const char *what;
        QByteArray items;
        const char *shortVersion;
        const char *build;
        std::optional<QString> latest;
    };
    // An item is judged by its short version, or by its build if it has no other, and a build is
    // held against the installed build: 150 beats 149 although the short version is 9.0. An
    // element wins over the enclosure's attribute in either order. Equal versions keep the earlier
    // item, so 2.0 stays ahead of 2.0.0. Text starts afresh after a child element, which turns
    // 9<b>x</b>2.5 into 2.5, and surrounding blanks are cut, as in the CDATA row.
    const Case cases[] = {
        {"beta skipped",
         "<item><sparkle:channel>beta</sparkle:channel><enclosure sparkle:shortVersionString=\"2.0\"/></item>"
         "<item><enclosure sparkle:shortVersionString=\"1.5\"/></item>",
         "1.4", "1", QStringLiteral("1.5")},
        {"all on a channel",
         "<item><sparkle:channel>beta</sparkle:channel><enclosure sparkle:shortVersionString=\"2.0\"/></item>", "1.4",
         "1", std::nullopt},
        {"build only, against the build", "<item><enclosure sparkle:version=\"123\"/></item>", "4.2", "120",
         QStringLiteral("123")},
        {"element after attribute wins",
         "<item><enclosure sparkle:shortVersionString=\"1.2\"/>"
         "<sparkle:shortVersionString>1.3</sparkle:shortVersionString></item>",
         "1.0", "1", QStringLiteral("1.3")},
        {"element before attribute wins",
         "<item><sparkle:shortVersionString>1.3</sparkle:shortVersionString>"
         "<enclosure sparkle:shortVersionString=\"1.2\"/></item>",
         "1.0", "1", QStringLiteral("1.3")},
        {"blank channel is none",
         "<item><sparkle:channel>  \n </sparkle:channel><enclosure sparkle:shortVersionString=\"2.0\"/></item>", "1.0",
         "1", QStringLiteral("2.0")},
        {"build beats a version",
         "<item><enclosure sparkle:shortVersionString=\"1.5\"/></item>"
         "<item><enclosure sparkle:version=\"150\"/></item>",
         "9.0", "149", QStringLiteral("150")},
        {"equal versions: the earlier",
         "<item><sparkle:shortVersionString>2.0</sparkle:shortVersionString><sparkle:version>7</sparkle:version></item>"
         "<item><sparkle:shortVersionString>2.0.0</sparkle:shortVersionString></item>",
         "1.0", "1", QStringLiteral("2.0")},
        {"cut off in the second item",
         "<item><enclosure sparkle:shortVersionString=\"1.1\"/></item><item><enclosure sparkle:shortVersionString=\"9",
         "1.0", "1", QStringLiteral("1.1")},
        {"another prefix", "<item><sp:shortVersionString>5</sp:shortVersionString><enclosure sp:version=\"6\"/></item>",
         "1.0", "1", std::nullopt},
        {"text after the last child",
         "<item><sparkle:shortVersionString>9<b>x</b>2.5</sparkle:shortVersionString></item>", "1.0", "1",
         QStringLiteral("2.5")},
        {"CDATA is text", "<item><sparkle:shortVersionString><![CDATA[ 3.0 ]]></sparkle:shortVersionString></item>",
         "1.0", "1", QStringLiteral("3.0")},
        {"not newer", "<item><enclosure sparkle:shortVersionString=\"1.0\"/></item>", "1.0", "1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = readFeed(appcast(c.items), app(c.shortVersion, c.build));
        // Holds for the row cut off in its second item too: the root was read and the first item
        // was finished, so 1.1 is still a valid answer.
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(latestOf(answer), c.latest);
        if (answer.update) {
            EXPECT_FALSE(answer.update->isAppStore());
            // The short version is reported as installed even where the builds decided. In the
            // build-only row that is 4.2, next to a latest of 123.
            EXPECT_EQ(answer.update->installed, q(c.shortVersion));
        }
    }
}

TEST(UpdateChecker, HostileAppcasts)
{
    // Internal entities expand only within the reader's limit; external ones are never fetched.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"1234567890\">";
    char previous = 'a';
    for (char name = 'b'; name <= 'k'; ++name) {
        laughs += QByteArray("<!ENTITY ") + name + " \"" + QByteArray("&") + previous + ";" + QByteArray("&") + previous
                  + ";&" + previous + ";&" + previous + ";&" + previous + ";&" + previous + ";&" + previous + ";&"
                  + previous + ";&" + previous + ";&" + previous + ";\">";
        previous = name;
    }
    laughs += "]><rss><item><sparkle:shortVersionString>&k;</sparkle:shortVersionString></item>"
              "<item><sparkle:shortVersionString>2</sparkle:shortVersionString></item></rss>";
    const Appcast bomb = parseAppcast(laughs);
    EXPECT_TRUE(bomb.rootRead);
    // Reading stops inside the first item, so the plain version 2 in the second is not reached
    // either. The root still counts as read, which keeps this apart from a body that is no XML.
    EXPECT_TRUE(bomb.items.isEmpty());

    const Appcast external =
        parseAppcast("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                     "<rss><item><sparkle:shortVersionString>&x;9</sparkle:shortVersionString></item></rss>");
    // An empty list passes as well: the reader may stop at the entity or leave it out, as long as
    // no file content turns up in a version.
    for (const AppcastItem &item : external.items)
        EXPECT_FALSE(item.shortVersion.value_or(QString()).contains(QLatin1String("root")));

    // No namespace is declared here and the items are still found, so the sparkle prefix is
    // matched as written. The versions run from 1.0 to 1.99999 with the newest last, so the whole
    // list has to be read.
    QByteArray many = "<rss>";
    for (int i = 0; i < 100000; ++i)
        many += "<item><enclosure sparkle:shortVersionString=\"1." + QByteArray::number(i) + "\"/></item>";
    many += "</rss>";
    EXPECT_EQ(latestOf(readFeed(many, app("1.0"))), QStringLiteral("1.99999"));

    // All 10240 digits form one run, which is dropped. No number remains, and that cannot be newer
    // than 1.0.
    const QByteArray longVersion(10 * 1024, '7');
    const Answer huge =
        readFeed(appcast("<item><sparkle:shortVersionString>" + longVersion + "</sparkle:shortVersionString></item>"),
                 app("1.0"));
    EXPECT_FALSE(huge.update) << "a run past 64 bits is no number";
    // The control character stands inside the enclosure's tag, so the item is never finished and
    // its leading 2 does not count.
    const Answer control =
        readFeed(appcast("<item><enclosure sparkle:shortVersionString=\"2&#9;\x01\"/></item>"), app("1.0"));
    EXPECT_FALSE(control.update) << "a control character ends the document";

    // Nesting past the bound ends the reading like an error: what was finished before counts, and
    // 16 MiB of start tags cost no more than the bound's worth of them.
    const QByteArray first = "<rss><item><enclosure sparkle:shortVersionString=\"1.5\"/></item>";
    QByteArray deep = first;
    // The enclosure at depth 257 is past the bound; at 256 it is read.
    deep += QByteArray(maxAppcastDepth - 2, 'x').replace("x", "<a>");
    deep += "<item><enclosure sparkle:shortVersionString=\"9\"/></item>";
    EXPECT_EQ(latestOf(readFeed(deep, app("1.0"))), QStringLiteral("1.5"));
    QByteArray shallower = first;
    // One tag fewer puts the enclosure exactly on the bound. The pair of tests pins the limit from
    // both sides, and also shows that an item counts at any depth within it.
    shallower += QByteArray(maxAppcastDepth - 3, 'x').replace("x", "<a>");
    shallower += "<item><enclosure sparkle:shortVersionString=\"9\"/></item>";
    EXPECT_EQ(latestOf(readFeed(shallower, app("1.0"))), QStringLiteral("9"));
    QByteArray nested = first;
    while (nested.size() < 16 * 1024 * 1024)
        nested += "<a>";
    // The single item is the one finished before the nesting began.
    EXPECT_EQ(parseAppcast(nested).items.size(), 1);

    EXPECT_FALSE(parseAppcast("not xml at all").rootRead);
    EXPECT_FALSE(parseAppcast("").rootRead);
    EXPECT_FALSE(readFeed("{\"json\":1}", app("1.0")).answered);
}

TEST(UpdateChecker, SoftwareUpdateOutput)
{
    const QString updates = QStringLiteral(
        "Software Update Tool\n\nFinding available software\n"
        "Software Update found the following new or updated software:\n"
        "* Label: macOS Sonoma 14.5-23F79\n"
        "\tTitle: macOS Sonoma 14.5, Version: 14.5, Size: 6654218KiB, Recommended: YES, Action: restart, \n"
        "* Label: Safari17.5SonomaAuto-17.5\n"
        "\tTitle: Safari, Version: 17.5, Size: 150000KiB, Recommended: YES, \n"
        "* Label: Comma\n"
        "\tTitle: Pro, Max Tools, Version: 2, Size: 1KiB\n");
    const auto [list, ok] = readSoftwareUpdate(0, updates);
    EXPECT_TRUE(ok);
    // The name is the title up to its first comma followed by the version, so "Pro, Max Tools"
    // becomes "Pro 2". A title that already ends in its version does not get it twice: "macOS
    // Sonoma 14.5". The flag is set by the restart action, and the label is not used. Order
    // follows the output.
    const QList<SystemUpdate> expected{{QStringLiteral("macOS Sonoma 14.5"), true},
                                       {QStringLiteral("Safari 17.5"), false},
                                       {QStringLiteral("Pro 2"), false}};
    EXPECT_EQ(list, expected);

    struct Case {
        const char *what;
        int status;
        const char *output;
        bool ok;
    };
    // The exit status alone does not decide: status 1 with the sentence that no new software is
    // available is a success with an empty list. Without that sentence, a status other than 0 is a
    // failure.
    const Case cases[] = {
        {"nothing to install", 0, "Software Update Tool\n\nFinding available software\nNo new software available.\n",
         true},
        {"nothing, status 1", 1, "No new software available.\n", true},
        {"failed", 1, "Software Update Tool\n\nError: could not reach the server\n", false},
        {"killed at the limit", 15, "", false},
        {"cannot start", -1, "No such file or directory", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [found, worked] = readSoftwareUpdate(c.status, q(c.output));
        EXPECT_TRUE(found.isEmpty());
        EXPECT_EQ(worked, c.ok);
    }
}

TEST(UpdateChecker, InstalledAppsFromBundles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // Returns a path, so it cannot use ASSERT_TRUE, which needs a function returning void. A
    // failed write is recorded and the test goes on.
    const auto bundle = [&](const QString &name, const QVariantMap &info) {
        const QString path = root + QLatin1Char('/') + name + QStringLiteral(".app");
        EXPECT_TRUE(TestFiles::writeFile(path + QStringLiteral("/Contents/Info.plist"), PropertyList::toXml(info)));
        return path;
    };
    // Only the identifier is given, to show the defaults: both versions become "0" and the name
    // comes from the bundle's directory.
    const QString plain =
        bundle(QStringLiteral("Plain"), {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.plain")}});
    const QString store = bundle(QStringLiteral("Store"),
                                 {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.store")},
                                  {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.1.0")},
                                  {QStringLiteral("CFBundleVersion"), QStringLiteral("310")},
                                  {QStringLiteral("SUFeedURL"), QStringLiteral("https://example.com/feed.xml")}});
    EXPECT_TRUE(TestFiles::writeFile(store + QStringLiteral("/Contents/_MASReceipt/receipt")));
    const QString http =
        bundle(QStringLiteral("Http"), {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.http")},
                                        {QStringLiteral("CFBundleShortVersionString"), qint64(3)},
                                        {QStringLiteral("SUFeedURL"), QStringLiteral("http://example.com/feed.xml")}});
    // QUrl turns a scheme into lower case when it parses, so this bundle tells a check of the
    // written text from a check of the parsed address.
    const QString upper = bundle(QStringLiteral("Upper"),
                                 {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.upper")},
                                  {QStringLiteral("SUFeedURL"), QStringLiteral("HTTPS://example.com/feed.xml")}});
    // The identifier is a number, not text. Unlike a version of the wrong type, which becomes "0",
    // this leaves the bundle out.
    const QString noID = bundle(QStringLiteral("NoID"), {{QStringLiteral("CFBundleIdentifier"), qint64(5)}});
    const QString fifo = root + QStringLiteral("/Fifo.app");
    QDir().mkpath(fifo + QStringLiteral("/Contents"));
    // Opening a FIFO for reading waits until something opens it for writing, which never happens
    // here. A reader that does not look at the kind of file first would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo + QStringLiteral("/Contents/Info.plist")).constData(), 0644), 0);
    const QString huge = root + QStringLiteral("/Huge.app");
    ASSERT_TRUE(TestFiles::allocate(huge + QStringLiteral("/Contents/Info.plist"), 100 * TestFiles::MiB));
    const QString garbage = root + QStringLiteral("/Garbage.app");
    ASSERT_TRUE(TestFiles::writeFile(garbage + QStringLiteral("/Contents/Info.plist"), "<plist><dict><key>"));
    const QString device = root + QStringLiteral("/Device.app");
    QDir().mkpath(device + QStringLiteral("/Contents"));
    // The link leads to a device that never reports an end, so reading until the end of the file
    // would not return.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device + QStringLiteral("/Contents/Info.plist")));

    // Ten bundles go in, the unreadable ones between the good ones. One that fails must neither
    // end the run nor disturb the order of the rest.
    const QList<InstalledApp> apps = installedApps(
        {plain, fifo, store, huge, http, noID, garbage, device, upper, root + QStringLiteral("/Gone.app")});
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(apps.size(), 4);
    EXPECT_EQ(apps[0], (InstalledApp{plain, QStringLiteral("Plain"), QStringLiteral("com.example.plain"),
                                     QStringLiteral("0"), QStringLiteral("0"), false, std::nullopt}));
    // Unsigned: its receipt file proves nothing.
    EXPECT_EQ(apps[1], (InstalledApp{store, QStringLiteral("Store"), QStringLiteral("com.example.store"),
                                     QStringLiteral("3.1.0"), QStringLiteral("310"), false,
                                     QUrl(QStringLiteral("https://example.com/feed.xml"))}));
    EXPECT_EQ(apps[2].shortVersion, QStringLiteral("0")) << "a version that is no text";
    EXPECT_FALSE(apps[2].feedURL) << "unencrypted feed";
    EXPECT_EQ(apps[3].url, upper);
    EXPECT_FALSE(apps[3].feedURL) << "the scheme counts as written";
}

// An App Store application is one with a receipt and a trusted signature: any program can write
// the receipt file, and sign itself ad hoc or under a certificate of its own making.
TEST(UpdateChecker, AppStoreOnlyWithATrustedSignature)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A null value means the variable was not set, as opposed to set but empty. The restore at the
    // end depends on that difference.
    const QByteArray oldRoot = qgetenv("MACSIM_ROOT");
    const QString root = dir.path() + QStringLiteral("/root");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/System/Library/Keychains")));
    // QProcess::execute returns a negative number if the program cannot start or crashes, so those
    // cases fail here just like an exit code other than 0.
    const auto tool = [](const QStringList &arguments) {
        return QProcess::execute(QStringLiteral(MACSIM_CODESIGN), arguments) == 0;
    };
    // The root certificate has to exist before anything is signed or checked against this root.
    // Its path is passed in full, as MACSIM_ROOT does not point there yet.
    ASSERT_TRUE(tool({QStringLiteral("root-certificate"), QStringLiteral("--output"),
                      root + QStringLiteral("/System/Library/Keychains/SystemRootCertificates.keychain")}));
    // Applies to this process and to the signing tool, since child processes inherit the
    // environment.
    qputenv("MACSIM_ROOT", QFile::encodeName(root));

    const QStringList developer{QStringLiteral("--developer"), QStringLiteral("Maker GmbH"), QStringLiteral("--team"),
                                QStringLiteral("AB12CD34EF")};
    const struct {
        const char *name;
        QStringList identity; // empty: unsigned
        bool receipt;
        bool fromAppStore;
    } cases[] = {
        {"Developer", developer, true, true},
        {"Apple", {QStringLiteral("--apple")}, true, true},
        {"Without receipt", developer, false, false},
        {"Unsigned", {}, true, false},
        {"Ad hoc", {QStringLiteral("--adhoc")}, true, false},
        {"Self-signed",
         {QStringLiteral("--self-signed"), QStringLiteral("Developer ID Application: Maker GmbH (AB12CD34EF)"),
          QStringLiteral("--team"), QStringLiteral("AB12CD34EF")},
         true,
         false},
    };
    for (const auto &c : cases) {
        const QString bundle = dir.path() + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".app");
        ASSERT_TRUE(
            TestFiles::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                 PropertyList::toXml(QVariantMap{
                                     {QStringLiteral("CFBundleExecutable"), QStringLiteral("Maker")},
                                     {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.maker")},
                                 })));
        const QString program = bundle + QStringLiteral("/Contents/MacOS/Maker");
        // The file name must match CFBundleExecutable, and both files have to be in place before
        // signing, because the signature covers them.
        ASSERT_TRUE(TestFiles::writeFile(program, "#!/bin/sh\necho maker\n"));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
        if (!c.identity.isEmpty()) {
            ASSERT_TRUE(tool(QStringList{QStringLiteral("sign")} + c.identity + QStringList{bundle})) << c.name;
        }
        // The App Store adds the receipt after signing; the seal leaves it out.
        if (c.receipt) {
            ASSERT_TRUE(TestFiles::writeFile(bundle + QStringLiteral("/Contents/_MASReceipt/receipt"), "receipt"));
        }
        // Within the loop this name hides the helper function app().
        const std::optional<InstalledApp> app = installedApp(bundle);
        ASSERT_TRUE(app) << c.name;
        EXPECT_EQ(app->fromAppStore, c.fromAppStore) << c.name;
    }

    // Setting an empty value instead would leave the variable defined for later tests in the same
    // process.
    if (oldRoot.isNull())
        qunsetenv("MACSIM_ROOT");
    else
        qputenv("MACSIM_ROOT", oldRoot);
}
