#pragma once

#include "Observable.h"
#include "SharedInstance.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Duplicate files and folders; until its page exists it carries only its starting state.
class DuplicateFinder : public QObject, public SharedInstance<DuplicateFinder>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(int minimumKiB READ minimumKiB NOTIFY minimumKiBChanged)
    Q_PROPERTY(bool wholeDisk READ wholeDisk NOTIFY wholeDiskChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit DuplicateFinder(QObject *parent);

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
