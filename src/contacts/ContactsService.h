#pragma once

#include "Observable.h"
#include "SharedInstance.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Duplicate contacts; until the contacts page exists it carries only its starting state.
class ContactsService : public QObject, public SharedInstance<ContactsService>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(int contactCount READ contactCount NOTIFY contactCountChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit ContactsService(QObject *parent);

    int status() const { return m_status; }
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    int contactCount() const { return m_contactCount; }
    QString message() const { return m_message; }

signals:
    void statusChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void contactCountChanged();
    void messageChanged();

private:
    Observable<int> m_status{[this] { emit statusChanged(); }};
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    Observable<int> m_contactCount{[this] { emit contactCountChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
};
