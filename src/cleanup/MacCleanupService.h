#pragma once

#include "Observable.h"

#include <QObject>
#include <QString>

// File clean-up; until its pages exist it carries only its starting state.
class MacCleanupService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    explicit MacCleanupService(QObject *parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    QString message() const { return m_message; }

signals:
    void isScanningChanged();
    void messageChanged();

private:
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
};
