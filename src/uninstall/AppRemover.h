#pragma once

#include "AdminScripts.h"
#include "Observable.h"
#include "SharedInstance.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The application uninstaller; until its page exists it carries only its starting state.
// It hosts the administrator-script helpers (AppRemover::runAsAdmin …) through AdminScripts.
class AppRemover : public QObject, public AdminScripts, public SharedInstance<AppRemover>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY isRemovingChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit AppRemover(QObject *parent);

    bool isLoading() const { return m_isLoading; }
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    bool isRemoving() const { return m_isRemoving; }
    QString message() const { return m_message; }

signals:
    void isLoadingChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void isRemovingChanged();
    void messageChanged();

private:
    Observable<bool> m_isLoading{[this] { emit isLoadingChanged(); }};
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    Observable<bool> m_isRemoving{[this] { emit isRemovingChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
};
