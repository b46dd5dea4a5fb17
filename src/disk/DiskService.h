#pragma once

#include "Observable.h"
#include "SharedInstance.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Disk usage tree; until its page exists it carries only its starting state.
class DiskService : public QObject, public SharedInstance<DiskService>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit DiskService(QObject *parent);

    bool isScanning() const { return m_isScanning; }
    QString progress() const { return m_progress; }

signals:
    void isScanningChanged();
    void progressChanged();

private:
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<QString> m_progress{[this] { emit progressChanged(); }};
};
