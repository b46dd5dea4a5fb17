#pragma once

#include "Observable.h"

#include <QObject>
#include <QString>

// Photo-library access and scans; until the photo pages exist it carries only its starting state.
class PhotoLibraryService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    explicit PhotoLibraryService(QObject *parent = nullptr);

    int status() const { return m_status; }
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    double progress() const { return m_progress; }
    QString lastError() const { return m_lastError; }

signals:
    void statusChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void progressChanged();
    void lastErrorChanged();

private:
    Observable<int> m_status{[this] { emit statusChanged(); }};
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    Observable<double> m_progress{[this] { emit progressChanged(); }};
    Observable<QString> m_lastError{[this] { emit lastErrorChanged(); }};
};
