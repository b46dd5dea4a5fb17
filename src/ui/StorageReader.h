#pragma once

#include "Observable.h"
#include "StorageInfo.h"

#include <QObject>
#include <QQmlEngine>

// The storage figures of the home volume for QML. It reads them when made and again on each
// refresh(); total and available may also be set (a creator's own figures, page tests).
// Sizes are doubles for QML, exact up to 2^53 bytes.
class StorageReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double total READ total WRITE setTotal NOTIFY changed)
    Q_PROPERTY(double available READ available WRITE setAvailable NOTIFY changed)
    Q_PROPERTY(double used READ used NOTIFY changed)
    Q_PROPERTY(double usedFraction READ usedFraction NOTIFY changed)

public:
    explicit StorageReader(QObject *parent = nullptr);

    double total() const { return double(m_info.get().total); }
    void setTotal(double total);
    double available() const { return double(m_info.get().available); }
    void setAvailable(double available);
    double used() const { return double(m_info.get().used()); }
    double usedFraction() const { return m_info.get().usedFraction(); }
    StorageInfo info() const { return m_info; }

    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    Observable<StorageInfo> m_info{[this] { emit changed(); }, StorageInfo::current()};
};
