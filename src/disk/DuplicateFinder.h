#pragma once

#include "Observable.h"

#include <QObject>
#include <QString>

// Duplicate files and folders; until its page exists it carries only its starting state.
class DuplicateFinder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(int minimumKiB READ minimumKiB NOTIFY minimumKiBChanged)
    Q_PROPERTY(bool wholeDisk READ wholeDisk NOTIFY wholeDiskChanged)

public:
    explicit DuplicateFinder(QObject *parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    QString progress() const { return m_progress; }
    QString message() const { return m_message; }
    int minimumKiB() const { return m_minimumKiB; }
    bool wholeDisk() const { return m_wholeDisk; }

signals:
    void isScanningChanged();
    void hasScannedChanged();
    void progressChanged();
    void messageChanged();
    void minimumKiBChanged();
    void wholeDiskChanged();

private:
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    Observable<QString> m_progress{[this] { emit progressChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
    Observable<int> m_minimumKiB{[this] { emit minimumKiBChanged(); }, 1024};
    Observable<bool> m_wholeDisk{[this] { emit wholeDiskChanged(); }};
};
