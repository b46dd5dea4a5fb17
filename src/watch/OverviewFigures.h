#pragma once

#include "OverviewText.h"
#include "StorageInfo.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The overview page's storage figures: the page's own reading of the home volume and the parts
// of the used space, as the watcher's figures hold them.
class OverviewFigures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double total READ total WRITE setTotal NOTIFY storageChanged)
    Q_PROPERTY(double available READ available WRITE setAvailable NOTIFY storageChanged)
    Q_PROPERTY(double used READ used NOTIFY storageChanged)
    Q_PROPERTY(double usedFraction READ usedFraction NOTIFY storageChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY storageChanged)
    // { name, color, bytes } per part, "Sonstiges" last.
    Q_PROPERTY(QVariantList segments READ segments NOTIFY segmentsChanged)

public:
    explicit OverviewFigures(QObject *parent = nullptr);

    double total() const { return double(m_storage.total); }
    void setTotal(double total);
    double available() const { return double(m_storage.available); }
    void setAvailable(double available);
    double used() const { return double(m_storage.used()); }
    double usedFraction() const { return m_storage.usedFraction(); }
    QString hint() const { return OverviewText::hint(m_storage); }
    QVariantList segments() const { return m_segments; }

signals:
    void storageChanged();
    void segmentsChanged();

private:
    StorageInfo m_storage = StorageInfo::current();
    QVariantList m_segments;

    void update();
};
