#pragma once

#include "Observable.h"

#include <QObject>
#include <QString>

// Launch items, protection checks, speed, mail and updates; until its pages exist it carries only its starting state.
class MacSystemService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    explicit MacSystemService(QObject *parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    QString message() const { return m_message; }

signals:
    void isScanningChanged();
    void messageChanged();

private:
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
};
