#pragma once

#include "SharedInstance.h"
#include "StorageInfo.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The overview's refresh: re-reads the storage figures and the photo counts and starts the first
// scans its cards need. It lives as long as the services and keeps no pointer to the page, so a
// refresh that outlasts the page runs to its end and touches nothing of it; the page receives
// the storage figures through storageRead().
class OverviewRefresh : public QObject, public SharedInstance<OverviewRefresh>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // No default argument: QML would build its own object with it instead of asking create().
    explicit OverviewRefresh(QObject *parent);

    // Each step ends before the next begins; returns the storage figures of step 1.
    QCoro::Task<StorageInfo> refresh();
    // QML's entry: starts refresh() without waiting for it.
    Q_INVOKABLE void start();

    // Seams, set by tests; the defaults ask the services.
    struct Steps {
        std::function<StorageInfo()> readStorage;
        std::function<void()> refreshPhotoCounts;
        std::function<bool()> isAppStore;
        std::function<bool()> needsCaches;
        std::function<QCoro::Task<>()> scanCaches;
        std::function<bool()> needsTrash;
        std::function<QCoro::Task<>()> scanTrash;
        std::function<bool()> needsChecks;
        std::function<QCoro::Task<>()> loadChecks;
        std::function<QCoro::Task<>()> measure;
    };
    Steps steps;

signals:
    void storageRead(double total, double available);

private:
    static Steps serviceSteps();
};
