#include "OverviewRefresh.h"

#include "WatchLog.h"

OverviewRefresh::OverviewRefresh(WatchActions &actions, QObject *parent)
    : QObject(parent),
      m_actions(actions)
{}

QCoro::Task<StorageInfo> OverviewRefresh::refresh()
{
    // The actions outlive this object: a refresh that outlasts it runs to its end.
    WatchActions &run = m_actions;
    const StorageInfo storage = run.readStorage();
    emit storageRead(double(storage.total), double(storage.available));
    run.refreshPhotoCounts();
    if (run.isAppStore())
        co_return storage;
    // A caches result, once there, is never renewed from here.
    if (run.needsCaches())
        co_await run.scanCaches();
    if (run.needsTrash())
        co_await run.scanTrash();
    if (run.needsChecks())
        co_await run.loadChecks();
    co_await run.measure();
    co_return storage;
}

void OverviewRefresh::start()
{
    [](OverviewRefresh *refresher) -> QCoro::Task<> {
        try {
            co_await refresher->refresh();
        } catch (const std::exception &error) {
            qCWarning(lcWatch) << "overview refresh ended with" << error.what();
        }
    }(this);
}
