/*
 * Scans the browsers' data on a worker thread and moves the chosen items to the Trash once their
 * browsers have quit. The page enters through the start functions, which launch coroutines on an
 * Operation. Cleaning looks up the running browsers, asks them to quit, waits, moves the files and
 * scans again, so the list follows what is left. After the waits a run that was stopped returns
 * before it touches anything more.
 */
#include "MacCleanupService.h"

#include "BrowserScanner.h"
#include "ByteText.h"
#include "CleanupLog.h"
#include "FileManager.h"
#include "FileScanner.h"
#include "QuitWait.h"
#include "TrashMoves.h"
#include "UnfinishedWork.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent>

#include <chrono>

QCoro::Task<> MacCleanupService::scanBrowsers()
{
    const Operation::Run run = m_browserScan.start();
    auto scanning = QtConcurrent::run([] {
        // Taken before the scan begins, so that the time handed on with each identity is no later
        // than any measurement.
        const std::int64_t scanned = FileManager::now();
        QList<BrowserItem> found = BrowserScanner::scan();
        for (BrowserItem &item : found) {
            // held runs parallel to urls, and seen is filled in the same order, because the
            // cleaning pairs them by index. A missing size is passed on as -1.
            for (qsizetype i = 0; i < item.urls.size(); ++i)
                item.seen << FileManager::scannedIdentityOf(item.urls.at(i), item.held.value(i, -1), scanned);
        }
        return found;
    });
    QList<BrowserItem> items = co_await scanning;
    // A stopped run drops what it found and leaves the items shown before in place.
    if (run.stopped())
        co_return;
    setBrowserItems(std::move(items));
}

QCoro::Task<std::pair<int, qint64>> MacCleanupService::cleanBrowsers(QList<BrowserItem> items)
{
    // Lives as long as the coroutine, so the mark covers the waits, the moves and the closing
    // scan, and goes on every early return.
    const UnfinishedWork::Guard unfinished{QStringLiteral("browser cleaning")};
    const Operation::Run run = m_browserCleaning.start();
    QSet<QString> bundleIDs;
    for (const BrowserItem &item : items)
        bundleIDs.insert(item.bundleID);

    // Their files are in use while they run: each is asked to quit, and nothing moves before all have.
    // The look-up reads every running application's Info.plist: off the main thread.
    auto looking = QtConcurrent::run(&BrowserScanner::runningBrowsers, bundleIDs);
    const QList<RunningApplication> running = co_await looking;
    if (run.stopped())
        co_return {0, 0};
    for (const RunningApplication &application : running)
        RunningApplications::terminate(application);
    // True for an empty list as well: with no browser running, no waiting text is set and the loop
    // below makes no round.
    const auto allEnded = [&running] {
        return std::all_of(running.begin(), running.end(), [](const RunningApplication &application) {
            return RunningApplications::isTerminated(application);
        });
    };
    {
        // The page says which browsers the cleaning waits for, and only for as long as it waits.
        const auto waited = qScopeGuard([self = QPointer<MacCleanupService>(this)] {
            // The service may be gone when the block is left, for the coroutine sleeps in it; the
            // pointer is then null. The guard also clears the text on the early return below.
            if (self)
                self->m_quitWait.set({});
        });
        QStringList names;
        for (const RunningApplication &application : running)
            names << (application.localizedName.isEmpty() ? QStringLiteral("der Browser") : application.localizedName);
        names.removeDuplicates();
        if (!allEnded())
            m_quitWait.set(quitWaitText(names));
        // At most 40 sleeps of 250 ms, so about 10 seconds in all; the wait ends earlier, at the
        // first check that finds every browser gone.
        for (int check = 0; check < BrowserScanner::checkCount && !allEnded(); ++check) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(BrowserScanner::checkIntervalMs.load()));
            if (run.stopped())
                co_return {0, 0};
        }
    }
    // One browser still running stops the whole cleaning, also for the items of the others. The
    // first one found is named, and no file has moved yet.
    for (const RunningApplication &application : running) {
        if (RunningApplications::isTerminated(application))
            continue;
        const QString name =
            application.localizedName.isEmpty() ? QStringLiteral("Der Browser") : application.localizedName;
        qCWarning(lcCleanup).noquote() << "the browser" << name << "did not quit; nothing was moved";
        setMessage(name
                   + QStringLiteral(" lässt sich nicht beenden. Bitte beende ihn selbst und versuche es noch einmal."));
        co_return {0, 0};
    }

    int moved = 0;
    qint64 freed = 0;
    TrashMoves moves(lcCleanup);
    QStringList kept; // refused, and beside their place: a browser made them again meanwhile
    for (const BrowserItem &item : std::as_const(items)) {
        bool complete = true;
        for (qsizetype i = 0; i < item.urls.size(); ++i) {
            const QString &url = item.urls.at(i);
            // An item without a recorded identity at this place is moved with an empty one, rather
            // than reading past the end of the list.
            const FileManager::Identity seen = i < item.seen.size() ? item.seen.at(i) : FileManager::Identity{};
            // A file gone since the scan is no failure: it is gone, as the user wanted.
            const FileManager::Result result = moves.move(FileScanner::removalBase(url), url, seen);
            if (!result && !TrashMoves::isGone(result))
                complete = false;
            if (!result.keptAt.isEmpty())
                kept << result.description;
        }
        // An item counts when each of its files was moved or already gone, and then with its whole
        // scanned size. If one of three files is refused, the item adds nothing to either number.
        if (complete) {
            ++moved;
            freed += item.size;
        }
    }
    if (moves.failures() > 0)
        setMessage(QString::number(moves.failures())
                   + QStringLiteral(" Dateien ließen sich nicht entfernen. Für Safari braucht Clearnook "
                                    "Festplattenvollzugriff.")
                   + (kept.isEmpty() ? QString() : QStringLiteral("\n\n") + kept.join(QLatin1Char('\n'))));
    // Runs after refusals too, since some files may have moved. The message is set before it, and
    // the numbers returned are those of the moves.
    co_await scanBrowsers();
    co_return {moved, freed};
}

QCoro::Task<> MacCleanupService::cleanBrowsersFromPage(QList<BrowserItem> items)
{
    // The service may be destroyed during the cleaning, so it is looked up again before its
    // message is read.
    QPointer<MacCleanupService> self(this);
    const auto [moved, freed] = co_await cleanBrowsers(std::move(items));
    if (!self)
        co_return;
    // A message already there, such as the one about refused files, is not replaced by the success
    // text.
    if (!message() && moved >= 1)
        setMessage(byteText(freed) + QStringLiteral(" Browser-Daten liegen im Papierkorb."));
}

QStringList MacCleanupService::runningBrowserNames(const QStringList &bundleIDs) const
{
    QStringList names;
    for (const RunningApplication &application :
         BrowserScanner::runningBrowsers(QSet<QString>(bundleIDs.begin(), bundleIDs.end())))
        names << application.localizedName;
    return names;
}

void MacCleanupService::startBrowserScan() { m_browserScan.launch(scanBrowsers()); }

void MacCleanupService::startBrowserCleaning(const QVariantList &items)
{
    QList<BrowserItem> records;
    // Values that hold no BrowserItem are passed over. An empty list still launches: it finds no
    // browser to quit, moves nothing and scans again.
    for (const QVariant &value : items) {
        if (value.canConvert<BrowserItem>())
            records.append(value.value<BrowserItem>());
    }
    m_browserCleaning.launch(cleanBrowsersFromPage(std::move(records)));
}
