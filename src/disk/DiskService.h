#pragma once

#include "Observable.h"

#include <QObject>
#include <QString>

// Disk usage tree; until its page exists it carries only its starting state.
class DiskService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)

public:
    explicit DiskService(QObject *parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    QString progress() const { return m_progress; }

signals:
    void isScanningChanged();
    void progressChanged();

private:
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<QString> m_progress{[this] { emit progressChanged(); }};
};
