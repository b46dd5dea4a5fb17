/*
 * Tests the classes that stand in for system services by giving them real files and processes in
 * place of mocks. Bundles are built on disk in a temporary folder, their executables are started
 * as child processes, and the classes are asked what they find there. The process and workspace
 * tests point the MACSIM_ROOT environment variable at that folder before the first query and unset
 * it at the end, so the variable is state shared across the whole program. Conversions that need
 * no disk are checked directly, some from data tables. Test functions build their own fixtures and
 * don't depend on results of earlier ones.
 */
#include "Bundle.h"
#include "PropertyList.h"
#include "RunningApplications.h"
#include "Simulation.h"
#include "UserDefaults.h"
#include "Workspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Writes X.app with the given Info.plist; its executable is a copy of sleep, so it runs as a real
// process from inside its bundle.
QString makeBundle(const QString &folder, const QString &name, QVariantMap info, PropertyList::Format format)
{
    // The name serves three times: as folder name, as file name of the executable and as
    // CFBundleExecutable. The insert replaces any CFBundleExecutable the caller passed, so plist
    // and disk agree. As info is taken by value, the caller's map stays as it was.
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    info.insert(QStringLiteral("CFBundleExecutable"), name);
    PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info, format);
    // QFile::copy keeps the source's permissions, which is what makes the copy startable. It
    // doesn't overwrite, so a name can be used only once per folder.
    QFile::copy(QStringLiteral("/bin/sleep"), bundle + QStringLiteral("/Contents/MacOS/") + name);
    return bundle;
}

} // namespace

// Qt Test runs the private slots one after another in the order of their declaration. A slot
// ending in _data fills the table for the slot of the same name without that ending, which then
// runs once per row.
class StandInsTest : public QObject
{
    Q_OBJECT

private slots:
    void bundleNamesAndExecutable()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString app = makeBundle(dir.path(), QStringLiteral("Skyline"),
                                       {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.skyline")},
                                        {QStringLiteral("CFBundleName"), QStringLiteral("Skyline Pro")}},
                                       PropertyList::Format::Binary);
        // The path goes in with a trailing slash and must come out without it, since callers
        // compare bundle paths as text.
        const auto bundle = Bundle::at(app + QLatin1Char('/'));
        QVERIFY(bundle);
        QCOMPARE(bundle->path, app);
        QCOMPARE(bundle->identifier(), QStringLiteral("com.example.skyline"));
        // CFBundleName differs from the folder name here, so this shows that the plist entry wins
        // over the folder.
        QCOMPARE(bundle->displayName(), QStringLiteral("Skyline Pro"));
        QCOMPARE(bundle->executablePath(), app + QStringLiteral("/Contents/MacOS/Skyline"));
        // This is the reverse lookup: from the path of an executable back to the bundle around it.
        QCOMPARE(Bundle::containing(bundle->executablePath()), app);

        // No bundle: not an .app, or an executable outside Contents/MacOS.
        QVERIFY(!Bundle::at(dir.path()));
        QCOMPARE(Bundle::containing(QStringLiteral("/usr/bin/sleep")), QString());
        QCOMPARE(Bundle::containing(app + QStringLiteral("/Contents/Resources/x")), QString());
        // The test binary runs from the build folder.
        QVERIFY(!Bundle::main());

        // A broken Info.plist leaves a nameless bundle named after its folder.
        QFile plist(app + QStringLiteral("/Contents/Info.plist"));
        // The content begins with the signature of a binary plist, so it is recognisable as one
        // but can't be parsed. Closing the file flushes it to disk before the bundle is read
        // again.
        QVERIFY(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
        plist.write("bplist00garbage");
        plist.close();
        const auto broken = Bundle::at(app);
        QVERIFY(broken && !broken->identifier());
        QCOMPARE(broken->displayName(), QStringLiteral("Skyline"));
        // With no readable CFBundleExecutable the path is empty, although the executable still
        // lies in Contents/MacOS.
        QCOMPARE(broken->executablePath(), QString());
    }

    void activationPolicyFromInfo_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<ActivationPolicy>("policy");
        QTest::newRow("plain") << QVariantMap{} << ActivationPolicy::Regular;
        QTest::newRow("ui element") << QVariantMap{{"LSUIElement", true}} << ActivationPolicy::Accessory;
        QTest::newRow("background only") << QVariantMap{{"LSBackgroundOnly", true}} << ActivationPolicy::Prohibited;
        // With both flags set the order of the checks matters: LSUIElement decides, giving
        // Accessory and not Prohibited.
        QTest::newRow("ui element wins") << QVariantMap{{"LSUIElement", true}, {"LSBackgroundOnly", true}}
                                         << ActivationPolicy::Accessory;
        QTest::newRow("false") << QVariantMap{{"LSUIElement", false}} << ActivationPolicy::Regular;
        // QVariant would convert the text "1" to true, so this row passes only if the value's type
        // is checked before its content.
        QTest::newRow("text is not a boolean")
            << QVariantMap{{"LSUIElement", QStringLiteral("1")}} << ActivationPolicy::Regular;
    }

    void activationPolicyFromInfo()
    {
        QFETCH(QVariantMap, info);
        QFETCH(ActivationPolicy, policy);
        QCOMPARE(RunningApplications::policyFor(info), policy);
    }

    // Starts two bundles as processes, checks how they are listed, then ends each in a different
    // way. The steps build on each other: activation needs the second process alive, and the
    // refusals at the end need the first one gone.
    void runningApplicationsInLaunchOrder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Set before the first query, because the event log is looked for under this root further
        // down.
        qputenv("MACSIM_ROOT", dir.path().toUtf8());
        QDir().mkpath(dir.path() + QStringLiteral("/private/var/macsim"));
        const QString first = makeBundle(dir.path(), QStringLiteral("First"),
                                         {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("test.first")},
                                          {QStringLiteral("LSUIElement"), true}},
                                         PropertyList::Format::Xml);
        const QString second = makeBundle(dir.path(), QStringLiteral("Second"),
                                          {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("test.second")}},
                                          PropertyList::Format::Binary);
        // Destroying a QProcess kills a child that is still running, so a check that fails early
        // leaves no sleeping process behind.
        QProcess a, b;
        a.start(first + QStringLiteral("/Contents/MacOS/First"), {QStringLiteral("60")});
        QVERIFY(a.waitForStarted());
        // Two starts within the same tick would leave no order between them to test.
        QTest::qWait(20); // distinct start ticks
        b.start(second + QStringLiteral("/Contents/MacOS/Second"), {QStringLiteral("60")});
        QVERIFY(b.waitForStarted());

        // Other applications may be running too, so the list is narrowed to bundles in the
        // temporary folder. Filtering keeps the order, hence index 0 must be the process started
        // first.
        QList<RunningApplication> ours;
        for (const auto &app : RunningApplications::all()) {
            if (app.bundlePath.startsWith(dir.path()))
                ours.append(app);
        }
        QCOMPARE(ours.size(), 2);
        QCOMPARE(ours.at(0).pid, qint32(a.processId()));
        QCOMPARE(ours.at(0).bundleIdentifier, QStringLiteral("test.first"));
        QCOMPARE(ours.at(0).activationPolicy, ActivationPolicy::Accessory);
        // This bundle has no CFBundleName, so the name has to come from elsewhere.
        QCOMPARE(ours.at(0).localizedName, QStringLiteral("First"));
        QCOMPARE(ours.at(1).executablePath, second + QStringLiteral("/Contents/MacOS/Second"));
        QVERIFY(ours.at(1).launchDate);
        // The difference is negative if the launch date lies slightly ahead of the clock, hence
        // the absolute value. Both sides are points in time, so the local time zone has no
        // influence.
        QVERIFY(qAbs(ours.at(1).launchDate->secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(RunningApplications::withBundleIdentifier(QStringLiteral("test.second")).size(), 1);
        // An empty identifier must match nothing, not the processes that have none.
        QVERIFY(RunningApplications::withBundleIdentifier(QString()).isEmpty());

        // Activation is recorded; termination really ends the process.
        QVERIFY(RunningApplications::activate(ours.at(1)));
        QFile events(dir.path() + QStringLiteral("/private/var/macsim/events.log"));
        QVERIFY(events.open(QIODevice::ReadOnly));
        // Only the end of the log is compared, as the field before the first tab varies from run
        // to run. The last field is the process id.
        QVERIFY(events.readAll().endsWith(
            QStringLiteral("\tworkspace\tactivate\ttest.second\t%1\n").arg(b.processId()).toUtf8()));

        QVERIFY(!RunningApplications::isTerminated(ours.at(0)));
        QVERIFY(RunningApplications::terminate(ours.at(0)));
        // On Unix an ended child stays in the process table until its parent collects it. Waiting
        // here does that, so the next check sees the process gone.
        QVERIFY(a.waitForFinished());
        QVERIFY(RunningApplications::isTerminated(ours.at(0)));
        QVERIFY(!RunningApplications::terminate(ours.at(0)));
        QVERIFY(!RunningApplications::activate(ours.at(0)));
        QVERIFY(RunningApplications::forceTerminate(ours.at(1)));
        QVERIFY(b.waitForFinished());
        // Qt reports CrashExit for a process ended by a signal, which tells this apart from sleep
        // returning by itself.
        QCOMPARE(b.exitStatus(), QProcess::CrashExit);
        qunsetenv("MACSIM_ROOT");
    }

    void workspaceFindsApplicationsByIdentifier()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("MACSIM_ROOT", dir.path().toUtf8());
        // The folders above the bundle needn't exist beforehand, since makeBundle creates the
        // whole path.
        makeBundle(dir.path() + QStringLiteral("/Applications"), QStringLiteral("Notes"),
                   {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.apple.Notes")}},
                   PropertyList::Format::Xml);
        makeBundle(dir.path() + QStringLiteral("/System/Library/CoreServices"), QStringLiteral("Finder"),
                   {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.apple.finder")}},
                   PropertyList::Format::Binary);
        // A second bundle claiming Notes' identifier comes after the first folder's, in the
        // system's order: which one is Notes is decided by signature, elsewhere.
        makeBundle(dir.path() + QDir::homePath() + QStringLiteral("/Applications"), QStringLiteral("Notes"),
                   {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.apple.Notes")}},
                   PropertyList::Format::Xml);
        // Results carry the root in front, so they are real paths on disk that can be opened
        // directly.
        QCOMPARE(Workspace::urlsForApplication(QStringLiteral("com.apple.finder")),
                 QStringList{dir.path() + QStringLiteral("/System/Library/CoreServices/Finder.app")});
        QCOMPARE(Workspace::urlsForApplication(QStringLiteral("com.apple.Notes")),
                 (QStringList{dir.path() + QStringLiteral("/Applications/Notes.app"),
                              dir.path() + QDir::homePath() + QStringLiteral("/Applications/Notes.app")}));
        QVERIFY(Workspace::urlsForApplication(QStringLiteral("com.apple.notes")).isEmpty()); // identifiers are exact
        QVERIFY(Workspace::urlsForApplication(QString()).isEmpty());

        const QImage icon = Workspace::icon(dir.path() + QStringLiteral("/Applications/Notes.app"), 64);
        QCOMPARE(icon.size(), QSize(64, 64));
        // A path that doesn't exist still gets an image, so callers can draw the result without
        // checking for null.
        QVERIFY(!Workspace::icon(dir.path() + QStringLiteral("/missing"), 32).isNull());
        qunsetenv("MACSIM_ROOT");
    }

    // A plain file shows the document icon of its type, whatever its name; folders keep their
    // own tile, which carries their first letter.
    void fileIconsFollowTheType()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // True only if all bytes were accepted. The file closes when the lambda returns, so the
        // content is on disk before an icon is requested.
        const auto make = [&](const QString &name, const QByteArray &content = "x") {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        QVERIFY(make(QStringLiteral("Alpha.pdf"), "%PDF-1.4\n"));
        QVERIFY(make(QStringLiteral("Beta.pdf"), "%PDF-1.4\n"));
        QVERIFY(make(QStringLiteral("Alpha.mov")));
        QVERIFY(make(QStringLiteral("Alpha.dmg")));
        // The PDF and zip files begin with the signature of their format, so name and content
        // point to the same type. The files holding just "x" have only their extension to go by.
        QVERIFY(make(QStringLiteral("Alpha.zip"), QByteArray("PK\x03\x04", 4)));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Alpha")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Beta")));
        const auto icon = [&](const QString &name) { return Workspace::icon(dir.filePath(name), 48); };

        QCOMPARE(icon(QStringLiteral("Alpha.pdf")).size(), QSize(48, 48));
        QCOMPARE(icon(QStringLiteral("Alpha.pdf")), icon(QStringLiteral("Beta.pdf")));
        const QList<QImage> types{icon(QStringLiteral("Alpha.pdf")), icon(QStringLiteral("Alpha.mov")),
                                  icon(QStringLiteral("Alpha.dmg")), icon(QStringLiteral("Alpha.zip")),
                                  icon(QStringLiteral("Alpha"))};
        // Compares each pair once: five icons give 5 * 4 / 2 = 10 comparisons. A failure names the
        // indexes, so "0 and 3" means the PDF and zip icons look alike.
        for (qsizetype i = 0; i < types.size(); ++i) {
            for (qsizetype j = i + 1; j < types.size(); ++j)
                QVERIFY2(types.at(i) != types.at(j), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
        QVERIFY(icon(QStringLiteral("Alpha")) != icon(QStringLiteral("Beta")));
    }

    void eventLinesEscapeTheirFields()
    {
        // A tab, newline or backslash inside a field becomes a two-character escape, so an event
        // stays on one line and can be split at its tabs. The empty last field keeps its tab,
        // which is why the line ends in a tab and a newline.
        QCOMPARE(Simulation::eventLine(7, QStringLiteral("open"), QStringLiteral("reveal"),
                                       {QStringLiteral("a\tb"), QStringLiteral("c\nd\\e"), QString()}),
                 QByteArray("7\topen\treveal\ta\\tb\tc\\nd\\\\e\t\n"));
    }

    void userDefaultsRoundTripAsBinaryPlist()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("de.clearnook.Clearnook.plist"));
        {
            // The block destroys this store before the file is read, so the checks below see only
            // what reached the disk.
            auto settings = UserDefaults::openAt(file);
            settings->setValue(QStringLiteral("Darstellung"), QStringLiteral("dunkel"));
            settings->setValue(QStringLiteral("Menüleiste"), false);
            settings->setValue(QStringLiteral("KompletterScanDatum"), 1734167100.5);
            settings->setValue(QStringLiteral("Zahl"), 42);
            settings->setValue(QStringLiteral("Liste"), QStringList{QStringLiteral("a")});
            // Writes the pending values out; the status is asked afterwards so that it covers this
            // write.
            settings->sync();
            QCOMPARE(settings->status(), UserDefaults::Store::NoError);
        }
        const auto parsed = PropertyList::readFile(file);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error));
        QCOMPARE(parsed.format, PropertyList::Format::Binary);
        QCOMPARE(PropertyList::string(parsed.value, QStringLiteral("Darstellung")), QStringLiteral("dunkel"));
        QCOMPARE(PropertyList::boolean(parsed.value, QStringLiteral("Menüleiste")), false);
        QCOMPARE(PropertyList::integer(parsed.value, QStringLiteral("Zahl")), 42);

        // A file written by hand (as tests preset it) reads back with the same types.
        PropertyList::writeFile(file, QVariantMap{{QStringLiteral("introGesehen"), true}}, PropertyList::Format::Xml);
        auto settings = UserDefaults::openAt(file);
        QCOMPARE(settings->value(QStringLiteral("introGesehen")), QVariant(true));
        // The file was replaced as a whole, so a key from the first store must not reappear in a
        // newly opened one.
        QVERIFY(!settings->contains(QStringLiteral("Darstellung")));

        // A damaged file reads as empty rather than failing the program.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The XML breaks off inside a key, so there is no complete entry that could be kept.
        damaged.write("<?xml version=\"1.0\"?><plist><dict><key>x");
        damaged.close();
        QVERIFY(UserDefaults::openAt(file)->allKeys().isEmpty());
    }

    void userDefaultsValueConversion_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("int") << QVariant(5) << QVariant::fromValue(qint64(5));
        // 1 << 63 is 9223372036854775808, one more than the largest qint64, so no stored integer
        // can hold it and the result is an invalid QVariant.
        QTest::newRow("uint64 too big") << QVariant::fromValue(quint64(1) << 63) << QVariant();
        // 1.5 is exact in binary, so widening the float to a double gives the same number; a value
        // like 0.1f would not compare equal to 0.1.
        QTest::newRow("float") << QVariant(1.5f) << QVariant(1.5);
        QTest::newRow("string list") << QVariant(QStringList{"a"}) << QVariant(QVariantList{QStringLiteral("a")});
        QTest::newRow("url is not storable") << QVariant(QUrl("https://x")) << QVariant();
        // One element that can't be stored rejects the whole list; it isn't dropped to leave a
        // shorter one.
        QTest::newRow("list holding one") << QVariant(QVariantList{QUrl("https://x")}) << QVariant();
    }

    void userDefaultsValueConversion()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        QCOMPARE(UserDefaults::toPropertyListValue(value), stored);
    }
};

// Supplies main() and runs the class. The moc output is included after it because a class with
// Q_OBJECT declared in a source file needs its generated code in the same translation unit.
QTEST_MAIN(StandInsTest)
#include "StandInsTest.moc"
