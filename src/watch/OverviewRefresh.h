#pragma once

#include "SharedInstance.h"
#include "StorageInfo.h"
#include "WatchActions.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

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
    // Acts through `actions`, which outlive it.
    OverviewRefresh(WatchActions &actions, QObject *parent);
    static OverviewRefresh *makeShared() { return new OverviewRefresh(WatchActions::services(), nullptr); }

    // Each step ends before the next begins; returns the storage figures of step 1.
    QCoro::Task<StorageInfo> refresh();
    // QML's entry: starts refresh() without waiting for it.
    Q_INVOKABLE void start();

signals:
    void storageRead(double total, double available);

private:
    WatchActions &m_actions;
};
