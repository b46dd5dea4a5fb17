/*
 * Checks the value types FileItem and BrowserItem and the state kept by MacCleanupService:
 * defaults, sums and change signals. Each service test creates its own service, fills it through
 * the setters and reads the derived figures or counts signals with QSignalSpy. A spy counts from
 * its creation on, so where it stands between the setters decides what it sees. Moves to the Trash
 * use an empty list or a path expected not to exist, so they exercise failure and bookkeeping.
 */
#include "BrowserItem.h"
#include "FileItem.h"
#include "MacCleanupService.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The name is the last piece of the path and the location is fixed, so two items made here differ
// by path and size alone.
FileItem item(const QString &path, qint64 size)
{
    FileItem file;
    file.url = path;
    file.name = path.section(QLatin1Char('/'), -1);
    file.location = QStringLiteral("Downloads");
    file.size = size;
    return file;
}

BrowserItem browserItem(BrowserItem::Kind kind, qint64 size)
{
    return {QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome"), kind, {QStringLiteral("/x")}, size, true};
}

} // namespace

// The records and the service's state: equality, derived figures and the rule by which a
// property announces a change.
class ServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void fileItemIdentityAndEquality()
    {
        const FileItem a = item(QStringLiteral("/a"), 10);
        FileItem sameUrl = item(QStringLiteral("/a"), 11);
        // The path alone makes the identity, while equality compares the size too. A row can thus
        // be recognised as the same entry after its contents changed.
        QCOMPARE(a.id(), sameUrl.id());
        QVERIFY(a != sameUrl);

        // The optional fields: absent by default, absent ≠ present, and they feed the hash.
        QVERIFY(!a.contentsOnly && !a.needsAdmin && !a.note && !a.simRuntimeID && !a.simDeviceID);
        FileItem noted = a;
        // A note that is present but empty is not the same as no note. Code that merges the two
        // would make this comparison fail.
        noted.note = QString();
        QVERIFY(noted != a);
        // Different hashes are more than a hash has to promise, but they show that the optional
        // note takes part in it.
        QVERIFY(qHash(noted) != qHash(a));
        FileItem copy = a;
        QCOMPARE(copy, a);
        QCOMPARE(qHash(copy), qHash(a));
    }

    // The id joins the browser's name and the kind's raw value, as in "Chrome-cache". Just the
    // cache is selected by default; history, cookies and website data would be missed by the user.
    void browserKinds_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("selectedByDefault");
        QTest::newRow("cache") << "cache"
                               << "Chrome-cache"
                               << "Cache" << true;
        QTest::newRow("history") << "history"
                                 << "Chrome-history"
                                 << "Verlauf" << false;
        QTest::newRow("cookies") << "cookies"
                                 << "Chrome-cookies"
                                 << "Cookies" << false;
        QTest::newRow("websiteData") << "websiteData"
                                     << "Chrome-websiteData"
                                     << "Website-Daten" << false;
    }

    void browserKinds()
    {
        QFETCH(QString, raw);
        const auto kind = BrowserItem::kindFromRawValue(raw);
        // Must come before the dereference below: an unknown raw value gives an empty optional.
        QVERIFY(kind);
        const BrowserItem browser = browserItem(*kind, 1);
        QTEST(browser.id(), "id");
        QTEST(browser.title(), "title");
        QTEST(browser.selectedByDefault(), "selectedByDefault");
        QCOMPARE(BrowserItem::rawValue(*kind), raw);
    }

    void browserItemsCompareEveryField()
    {
        // Raw values are compared with their case, so "Cache" is not "cache", and an empty text is
        // no kind either.
        QVERIFY(!BrowserItem::kindFromRawValue(QStringLiteral("Cache")));
        QVERIFY(!BrowserItem::kindFromRawValue(QString()));
        BrowserItem a = browserItem(BrowserItem::Kind::Cache, 5);
        a.urls = {QStringLiteral("/1"), QStringLiteral("/2")};
        BrowserItem b = a;
        // The same two paths in another order make a different item: the list is compared by
        // position.
        b.urls = {QStringLiteral("/2"), QStringLiteral("/1")};
        QVERIFY(a != b);
        QCOMPARE(BrowserItem(a), a);
        QCOMPARE(a.note(),
                 QStringLiteral("Zwischengespeicherte Bilder und Seiten. Harmlos – wird bei Bedarf neu geladen."));
    }

    void newServiceStartsEmpty()
    {
        MacCleanupService service(nullptr);
        QCOMPARE(service.minimumMB(), 100);
        QVERIFY(!service.largeFilesWholeDisk());
        // A service without any scan counts as old, so the first request has a reason to scan.
        QVERIFY(service.cachesResultIsOld());
        QVERIFY(service.junkItems().isEmpty());
        QCOMPARE(service.junkSize(), 0);
        QCOMPARE(service.browserCacheSize(), 0);
        QCOMPARE(service.totalJunk(), 0);
        QVERIFY(!service.trashSize() && !service.trashCount() && !service.message());
        // For QML an unmeasured size is an invalid QVariant, which differs from a measured size of
        // 0.
        QVERIFY(!service.trashSizeValue().isValid());
        QVERIFY(!service.messageValue().isValid());
        QVERIFY(!service.isScanningFiles() && !service.hasScannedFiles() && !service.isScanningTrash());
    }

    void cachesResultAgesAfterSixtySeconds()
    {
        MacCleanupService service(nullptr);
        const QDateTime scan = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        service.setLastCachesScan(scan);
        for (const auto &[seconds, old] : {std::pair{30, false}, {60, false}, {61, true}}) {
            // The service asks this function for the time, so the test moves the clock instead of
            // waiting. The age must exceed 60 seconds: at 60 the result is still fresh, at 61 it
            // is old.
            service.now = [=] { return scan.addSecs(seconds); };
            QCOMPARE(service.cachesResultIsOld(), old);
        }
    }

    void junkFiguresJoinTheFiveListsAndTheTrash()
    {
        MacCleanupService service(nullptr);
        // Every list gets another power of two, so a sum tells which lists went into it. Junk is 1
        // + 2 + 4 + 8 + 16 = 31; developer data (32) and backups (64) stay out, and of the browser
        // items just the caches count, 128 + 0.
        service.setCacheItems({item(QStringLiteral("/cache"), 1)});
        service.setLogItems({item(QStringLiteral("/log"), 2)});
        service.setTempItems({item(QStringLiteral("/temp"), 4)});
        service.setAppCacheItems({item(QStringLiteral("/app"), 8)});
        service.setSystemJunkItems({item(QStringLiteral("/system"), 16)});
        service.setDeveloperItems({item(QStringLiteral("/developer"), 32)});
        service.setBackupItems({item(QStringLiteral("/backup"), 64)});
        service.setBrowserItems(
            {browserItem(BrowserItem::Kind::Cache, 128), browserItem(BrowserItem::Kind::History, 256),
             browserItem(BrowserItem::Kind::Cookies, 512), browserItem(BrowserItem::Kind::WebsiteData, 1024),
             browserItem(BrowserItem::Kind::Cache, 0)});

        QStringList order;
        for (const FileItem &junk : service.junkItems())
            order << junk.url;
        QCOMPARE(order, QStringList({"/cache", "/log", "/temp", "/app", "/system"}));
        QCOMPARE(service.junkSize(), 31);
        QCOMPARE(service.browserCacheSize(), 128);
        QCOMPARE(service.totalJunk(), 159); // the Trash counts 0 while unmeasured

        // Created after the lists are filled, so it counts nothing but the change of the Trash:
        // 159 + 1000 = 1159.
        QSignalSpy total(&service, &MacCleanupService::totalJunkChanged);
        service.setTrashSize(1000);
        QCOMPARE(service.totalJunk(), 1159);
        QCOMPARE(total.count(), 1);
    }

    // An equal value is stored silently; a different one is announced once.
    void equalValuesAreSilent()
    {
        MacCleanupService service(nullptr);
        const QList<FileItem> files = {item(QStringLiteral("/a"), 3), item(QStringLiteral("/b"), 2)};
        QSignalSpy largeFiles(&service, &MacCleanupService::largeFilesChanged);
        QSignalSpy rowsRemoved(service.largeFilesModel(), &QAbstractItemModel::rowsRemoved);
        service.setLargeFiles(files);
        QCOMPARE(largeFiles.count(), 1);
        service.setLargeFiles(QList<FileItem>(files));
        QCOMPARE(largeFiles.count(), 1);

        QList<FileItem> noted = files;
        // The paths stay the same and one note differs. That is a change to announce, but no row
        // may be removed for it, or a view would lose its place.
        noted[1].note = QStringLiteral("Notiz");
        service.setLargeFiles(noted);
        QCOMPARE(largeFiles.count(), 2);
        QCOMPARE(rowsRemoved.count(), 0);

        QSignalSpy busy(&service, &MacCleanupService::isScanningFilesChanged);
        service.setIsScanningFiles(false);
        QCOMPARE(busy.count(), 0);
        service.setIsScanningFiles(true);
        service.setIsScanningFiles(true);
        QCOMPARE(busy.count(), 1);

        QSignalSpy trash(&service, &MacCleanupService::trashSizeChanged);
        // The size starts out unmeasured, so this is no change. Going from unmeasured to 0 is one,
        // and the second 0 is silent again.
        service.setTrashSize(std::nullopt);
        QCOMPARE(trash.count(), 0);
        service.setTrashSize(0);
        service.setTrashSize(0);
        QCOMPARE(trash.count(), 1);
    }

    // QML clears the message with undefined or null; an empty text is a message of its own.
    void messageFromQml()
    {
        MacCleanupService service(nullptr);
        service.setMessageValue(QStringLiteral("Hallo"));
        QCOMPARE(service.message(), std::optional<QString>(QStringLiteral("Hallo")));
        service.setMessageValue(QVariant());
        QVERIFY(!service.message());
        // A variant that holds an empty string is still valid, so the setter has to distinguish by
        // the variant and not by the text.
        service.setMessageValue(QString());
        QCOMPARE(service.message(), std::optional<QString>(QString()));
        service.setMessageValue(QVariant::fromValue(nullptr));
        QVERIFY(!service.message());
    }

    void movingNothingChangesNothing()
    {
        MacCleanupService service(nullptr);
        service.setLargeFiles({item(QStringLiteral("/a"), 3)});
        service.setMessage(QStringLiteral("früher"));
        // An empty list ends without touching the rows or the earlier message, which a run with
        // entries could replace.
        QCOMPARE(service.moveToTrash(QList<FileItem>{}), 0);
        QCOMPARE(service.largeFiles().size(), 1);
        QCOMPARE(service.message(), std::optional<QString>(QStringLiteral("früher")));
    }

    // Moving to the Trash filters the three lists in place, and a change in place is always
    // announced, also when nothing was moved; the other lists are not touched.
    void inPlacePruneIsAnnounced()
    {
        MacCleanupService service(nullptr);
        const FileItem missing = item(QStringLiteral("/nirgends/gibt-es-nicht"), 3);
        service.setLargeFiles({missing});
        // The same entry goes into a list that is pruned and, below, into one that is not. All of
        // them are filled before the spies exist, so the setters' own signals are not counted.
        service.setCacheItems({missing});
        service.setTempItems({missing});
        struct Expected {
            void (MacCleanupService::*signal)();
            int count;
        };
        // The log list is empty and still announces once, while the temporary list holds the entry
        // and stays silent: what matters is which lists the operation goes through, not whether
        // they contain the path.
        const Expected expected[] = {
            {&MacCleanupService::largeFilesChanged, 1},    {&MacCleanupService::cacheItemsChanged, 1},
            {&MacCleanupService::logItemsChanged, 1},      {&MacCleanupService::tempItemsChanged, 0},
            {&MacCleanupService::appCacheItemsChanged, 0}, {&MacCleanupService::developerItemsChanged, 0},
            {&MacCleanupService::browserItemsChanged, 0},
        };
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // A QSignalSpy is a QObject and cannot be copied or moved, so the vector holds pointers.
        // The order follows the table, which the loop below relies on.
        for (const Expected &e : expected)
            spies.push_back(std::make_unique<QSignalSpy>(&service, e.signal));
        // Naming the list type picks the overload for records; there is another one for
        // QVariantList. The result is the number of entries moved.
        QCOMPARE(service.moveToTrash(QList<FileItem>{missing}), 0);
        for (std::size_t i = 0; i < spies.size(); ++i)
            QCOMPARE(int(spies[i]->count()), expected[i].count);
        QCOMPARE(service.largeFiles().size(), 1);
    }

    // Records handed back from QML (model.get(row)) reach the C++ operation whole.
    void recordsRoundTripThroughVariants()
    {
        MacCleanupService service(nullptr);
        FileItem file = item(QStringLiteral("/nirgends/gibt-es-nicht"), 3);
        file.note = QStringLiteral("n");
        service.setLargeFiles({file});
        // The row comes out as a QVariant with the whole record inside, including the note. A map
        // of the displayed roles would not convert back to an equal FileItem.
        const QVariant fromModel = service.largeFilesModel()->get(0);
        QCOMPARE(fromModel.value<FileItem>(), file);
        // Nothing exists there: the move fails, the row stays and the failure is reported.
        QCOMPARE(service.moveToTrash(QVariantList{fromModel}), 0);
        QCOMPARE(service.largeFiles().size(), 1);
        QCOMPARE(service.message(), std::optional<QString>(QStringLiteral(
                                        "1 Einträge konnten nicht in den Papierkorb gelegt werden. Meist schützt macOS "
                                        "sie, oder ein Programm benutzt sie gerade.")));
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "ServiceTest.moc"
