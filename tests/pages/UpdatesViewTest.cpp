/*
 * Loads the updates page on top of a system service whose properties are set by hand, then
 * compares what the page shows and what its buttons trigger. A State lists the property values,
 * UpdatesService writes them into a service and registers it as the shared one, and a PageFixture
 * built after it loads the page and finds its objects by name. The service must be declared before
 * the page, so that it is there while the page loads and is destroyed after it. Clicks are judged
 * by the entries they add to the simulation's events log.
 */
#include "MacSystemService.h"
#include "PageFixture.h"
#include "Simulation.h"
#include "TestSuite.h"
#include "Theme.h"
#include "WarningCollector.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

// The updates page against a system service in known states.
namespace {

// The bundle path is built from the name: "Notes" gives /Applications/Notes.app, which
// rowsBadgesAndButtons looks for in the events log after a click.
AppUpdate appUpdate(const QString &name, const QString &installed, const QString &latest, AppUpdate::Source source)
{
    return AppUpdate{"/Applications/" + name + ".app", name, installed, latest, source};
}

// The defaults stand for a service that has never checked anything, so a test names just the
// fields that differ. Designated initializers must follow the order of declaration, so moving a
// field can break the rows that use them.
struct State {
    bool hasChecked = false;
    bool checkingApps = false;
    bool checkingSystem = false;
    bool systemFailed = false;
    QList<SystemUpdate> system{};
    QList<AppUpdate> apps{};
    int checked = 0;
};

// Holds the service by value, so the shared pointer is valid as long as this object lives. Two of
// them alive at once would get in each other's way, as the first to go sets the pointer to null.
struct UpdatesService {
    MacSystemService service{nullptr};

    explicit UpdatesService(const State &state)
    {
        MacSystemService::setShared(&service);
        set(state);
    }
    // The body runs before the member is destroyed, so the shared pointer is already null when its
    // target goes.
    ~UpdatesService() { MacSystemService::setShared(nullptr); }

    void set(const State &state)
    {
        service.setHasCheckedUpdates(state.hasChecked);
        service.setIsCheckingUpdates(state.checkingApps);
        service.setIsCheckingSystemUpdates(state.checkingSystem);
        service.setSystemUpdateCheckFailed(state.systemFailed);
        service.setSystemUpdates(state.system);
        service.setAppUpdates(state.apps);
        service.setCheckedAppCount(state.checked);
    }
};

// Null counts as not shown: the loop is skipped and the last line gives false. A check with
// !shown() therefore passes for a null item as well as for a hidden one, while shown() also proves
// that the item exists.
bool shown(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible())
            return false;
    }
    return item != nullptr;
}

// A file that can't be opened reads as empty, so its size is 0 and whatever is written later
// counts as new. Positions are in characters of the decoded text, not in bytes of the file.
QString eventsLog()
{
    QFile file(Simulation::eventsPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

Q_DECLARE_METATYPE(State)

class UpdatesViewTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    // The values of a row must come in the order of the columns, whose names and types must match
    // the QFETCH calls in headerAndContent. An empty macosTitle means that the macOS tile isn't
    // checked for that row, whereas an empty caption is compared as such.
    void headerAndContent_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<QString>("content"); // the object shown below the header
        QTest::addColumn<QString>("macosTitle");

        const SystemUpdate restart{QStringLiteral("macOS Sonoma 14.5"), true};
        const AppUpdate store = appUpdate(QStringLiteral("Fotolabor"), QStringLiteral("3.1.0"), QStringLiteral("3.2"),
                                          AppUpdate::Source::appStore(5));
        QTest::newRow("before any check") << State{} << "Updates"
                                          << ""
                                          << "Suchen" << true << "updatesEmpty"
                                          << "";
        QTest::newRow("nothing found") << State{.hasChecked = true, .checked = 6} << "Alles aktuell"
                                       << ""
                                       << "Neu suchen" << true << "updatesResults"
                                       << "macOS ist aktuell";
        QTest::newRow("one macOS update") << State{.hasChecked = true, .system = {restart}} << "1"
                                          << "Update verfügbar"
                                          << "Neu suchen" << true << "updatesResults"
                                          << "";
        // The header counts both lists together, 1 + 1 = 2, and the caption turns to the plural.
        QTest::newRow("one of each") << State{.hasChecked = true, .system = {restart}, .apps = {store}} << "2"
                                     << "Updates verfügbar"
                                     << "Neu suchen" << true << "updatesResults"
                                     << "";
        // With only the macOS check running, the results stay in view. The header shows 0 and not
        // yet "Alles aktuell".
        QTest::newRow("macOS still checked") << State{.hasChecked = true, .checkingSystem = true} << "0"
                                             << ""
                                             << "Neu suchen" << false << "updatesResults"
                                             << "Wird bei Apple geprüft …";
        QTest::newRow("macOS failed") << State{.hasChecked = true, .systemFailed = true} << "Alles aktuell"
                                      << ""
                                      << "Neu suchen" << true << "updatesResults"
                                      << "Konnte nicht geprüft werden";
        // checkingApps is what swaps the results for the scanning view: "macOS still checked"
        // differs from this row in that field and keeps the results.
        QTest::newRow("checking again") << State{.hasChecked = true, .checkingApps = true, .checkingSystem = true}
                                        << "0"
                                        << ""
                                        << "Neu suchen" << false << "updatesScanning"
                                        << "";
        // Updates from the earlier check still count while a new one runs, so the header shows 1
        // and not 0.
        QTest::newRow("checking again, earlier macOS update")
            << State{.hasChecked = true, .checkingApps = true, .checkingSystem = true, .system = {restart}} << "1"
            << "Update verfügbar"
            << "Neu suchen" << false << "updatesScanning"
            << "";
        // Until a first check has finished, hasChecked is false and both the header's plain title
        // and the button's first label stay.
        QTest::newRow("first check running") << State{.checkingApps = true, .checkingSystem = true} << "Updates"
                                             << ""
                                             << "Suchen" << false << "updatesScanning"
                                             << "";
    }

    void headerAndContent()
    {
        QFETCH(State, state);
        QFETCH(QString, value);
        QFETCH(QString, caption);
        QFETCH(QString, button);
        QFETCH(bool, buttonEnabled);
        UpdatesService fixed(state);
        PageFixture f("UpdatesView {}");
        // On failure this returns from the test with the load error as its message, before the
        // lookups below need the page.
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.text("header.value"), value);
        QCOMPARE(f.text("header.caption"), caption);
        QCOMPARE(f.text("checkButton.text"), button);
        QCOMPARE(f.eval("checkButton.enabled").toBool(), buttonEnabled);
        QFETCH(QString, content);
        // Going through all three names proves that the expected one is shown and that the other
        // two are not.
        for (const char *name : {"updatesEmpty", "updatesScanning", "updatesResults"})
            QCOMPARE(shown(f.find(name)), content == QLatin1String(name));
        QFETCH(QString, macosTitle);
        if (!macosTitle.isEmpty()) {
            QVERIFY(shown(f.find("macosTitle")));
            QCOMPARE(f.find("macosTitle")->property("text").toString(), macosTitle);
            // Among the rows with a title, just "macOS still checked" has checkingSystem set, so
            // the tile must be busy there and idle in the others.
            QCOMPARE(f.find("macosTile")->property("isBusy").toBool(), state.checkingSystem);
        }
        if (content == QLatin1String("updatesEmpty"))
            QCOMPARE(
                f.find("updatesEmpty")->property("text").toString(),
                QStringLiteral("Klicke auf „Suchen“, um zu sehen, ob es für macOS und deine Programme Updates gibt."));
    }

    void resultsWithoutUpdates()
    {
        UpdatesService fixed(State{.hasChecked = true, .checked = 0});
        PageFixture f("UpdatesView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // State has no field for this version, so the text doesn't come from the values set above.
        QCOMPARE(f.find("macosDetail")->property("text").toString(), QStringLiteral("Version 14.4.1 (Build 23E224)"));
        QVERIFY(shown(f.find("allCurrentNote")));
        QCOMPARE(f.find("allCurrentNote")->property("text").toString(), QStringLiteral("0 Programme geprüft."));
        QVERIFY(!shown(f.find("appUpdatesCard")));
        QVERIFY(!shown(f.find("openHint")));
        QVERIFY(f.find("notEverythingNote")
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("0 Programme wurden geprüft. Programme mit eigenem Update-Dienst")));
    }

    void rowsBadgesAndButtons()
    {
        // Two macOS updates and three applications make the 5 in the header. The applications
        // cover an App Store source with an id, one with id 0, and a developer source.
        UpdatesService fixed(
            State{.hasChecked = true,
                  .system = {{QStringLiteral("macOS Sonoma 14.5"), true}, {QStringLiteral("Safari 17.5"), false}},
                  .apps = {appUpdate(QStringLiteral("Fotolabor"), QStringLiteral("3.1.0"), QStringLiteral("3.2"),
                                     AppUpdate::Source::appStore(1488312907)),
                           appUpdate(QStringLiteral("Notes"), QStringLiteral("1"), QStringLiteral("2"),
                                     AppUpdate::Source::appStore(0)),
                           appUpdate(QStringLiteral("Skyline"), QStringLiteral("2.3.1"), QStringLiteral("2.4.0"),
                                     AppUpdate::Source::developer())},
                  .checked = 7});
        PageFixture f("UpdatesView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.text("header.value"), QStringLiteral("5"));
        QVERIFY(!shown(f.find("macosTitle")));
        QVERIFY(shown(f.find("systemUpdate_macOS Sonoma 14.5")));
        // The search starts at the update's row, because the same child name is looked up in more
        // than one row. The row must exist, as it is dereferenced at once.
        const auto restartNote = [&](const QString &title) {
            return shown(f.find("systemUpdate_" + title)->findChild<QQuickItem *>("restartNote"));
        };
        QVERIFY(restartNote(QStringLiteral("macOS Sonoma 14.5")));
        QVERIFY(!restartNote(QStringLiteral("Safari 17.5")));
        QVERIFY(!shown(f.find("allCurrentNote")));
        QVERIFY(shown(f.find("openHint")));
        // The page's own hints are shown whole, on as many lines as a narrow window needs.
        f.page->setWidth(380);
        // The text is laid out again after the width changes, so the line count is polled.
        QTRY_VERIFY(f.find("openHint")->property("lineCount").toInt() > 1);
        QVERIFY(!f.find("openHint")->property("truncated").toBool());
        f.page->setWidth(PageFixture::pageSize.width());

        struct Row {
            const char *name;
            const char *versions;
            const char *badge;
            const char *button;
            bool divider;
        };
        // Notes has id 0 and still gets the App Store badge and label; the difference shows when
        // it is clicked. The last row alone has no divider.
        const Row rows[] = {{"Fotolabor", "3.1.0 → 3.2", "App Store", "Im App Store …", true},
                            {"Notes", "1 → 2", "App Store", "Im App Store …", true},
                            {"Skyline", "2.3.1 → 2.4.0", "Vom Hersteller", "Öffnen", false}};
        for (const Row &row : rows) {
            QQuickItem *entry = f.find(QStringLiteral("appUpdate_") + row.name);
            QVERIFY2(entry, row.name);
            QCOMPARE(entry->findChild<QQuickItem *>("versions")->property("text").toString(),
                     QString::fromUtf8(row.versions));
            QCOMPARE(entry->findChild<QQuickItem *>("sourceBadge")->property("text").toString(),
                     QString::fromUtf8(row.badge));
            QCOMPARE(entry->findChild<QQuickItem *>("openUpdateButton")->property("text").toString(),
                     QString::fromUtf8(row.button));
            QCOMPARE(entry->findChild<QQuickItem *>("appUpdateDivider")->isVisible(), row.divider);
        }
        QCOMPARE(
            f.find("appUpdate_Fotolabor")->findChild<QQuickItem *>("sourceBadge")->property("color").value<QColor>(),
            Theme::updates());

        // Each button leads to its target.
        const qsizetype before = eventsLog().size();
        // Fotolabor has an id and opens its App Store page, while Notes with id 0 opens the
        // installed bundle instead. The log's size was noted before the clicks, so entries from
        // loading the page don't count.
        f.click(f.find("appUpdate_Fotolabor")->findChild<QQuickItem *>("openUpdateButton"));
        f.click(f.find("appUpdate_Notes")->findChild<QQuickItem *>("openUpdateButton"));
        f.click(f.find("softwareUpdateButton"));
        f.click(f.find("appStoreButton"));
        // An application is opened off the main thread, since that reads its bundle.
        QTRY_VERIFY(eventsLog().mid(before).contains("workspace\topen-application\t"));
        const QString events = eventsLog().mid(before);
        QVERIFY2(events.contains("workspace\topen-url\tmacappstore://apps.apple.com/app/id1488312907\n"),
                 qPrintable(events));
        QVERIFY2(events.contains("workspace\topen-application\t"), qPrintable(events));
        QVERIFY(events.contains("/Applications/Notes.app"));
        QVERIFY(events.contains(
            "workspace\topen-url\tx-apple.systempreferences:com.apple.Software-Update-Settings.extension\n"));
        QVERIFY(events.contains("workspace\topen-url\tmacappstore://showupdatespage\n"));
    }

    // Names and versions from outside are plain text on one line.
    void outsideTextStaysText()
    {
        // The name carries markup, and the new version is 10,240 digits long, far wider than the
        // page.
        UpdatesService fixed(State{
            .hasChecked = true,
            .apps = {appUpdate(QStringLiteral("<b>Fett</b> <img src=\"https://x.example/a.png\">"), QStringLiteral("1"),
                               QString(10240, QLatin1Char('9')), AppUpdate::Source::developer())}});
        PageFixture f("UpdatesView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QQuickItem *name = f.find("appName");
        QVERIFY(name);
        // With automatic detection, Qt Quick would take such a name for rich text, make it bold
        // and try to load the image.
        QCOMPARE(name->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem *versions = f.find("versions");
        // Eliding depends on the final width, so these values are polled until the layout has
        // settled. One line that is also truncated means the digits were cut and not wrapped.
        QTRY_COMPARE(versions->property("lineCount").toInt(), 1);
        QTRY_VERIFY(versions->property("truncated").toBool());
        QTRY_VERIFY(versions->width() <= f.page->width());
    }
};

// Initialising this constant registers the class, so no other call in this file is needed. The
// include below supplies the moc code for a Q_OBJECT class defined in a .cpp file.
static const bool registered = TestSuite::add<UpdatesViewTest>();
#include "UpdatesViewTest.moc"
