#pragma once

#include "Observable.h"
#include "Operation.h"
#include "RecordListModel.h"

#include <QCoroTask>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The smallest service of the program's shape: observable flags, a list model of records, and
// one asynchronous operation whose background work touches nothing but plain values.
struct ExampleItem {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(double size MEMBER size)
public:
    QString name;
    double size = 0;
    bool operator==(const ExampleItem &) const = default;
};

class ExampleService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(RecordListModelBase *items READ items CONSTANT)

public:
    explicit ExampleService(QObject *parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message.set(message); }
    RecordListModelBase *items() { return &m_items; }
    const QList<ExampleItem> &itemList() const { return m_items.items(); }

    // Lists `count` items of sizes count, count-1 … 1 in the background.
    Q_INVOKABLE void scan(int count);
    // Drops items smaller than `minimumSize`.
    Q_INVOKABLE void prune(double minimumSize);

    QCoro::Task<> scanTask(int count);

    // Test hook: the background work waits until released.
    QSemaphore *gate = nullptr;

signals:
    void isScanningChanged();
    void hasScannedChanged();
    void messageChanged();

private:
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
    RecordListModel<ExampleItem> m_items;
    Operation m_scan{QStringLiteral("example scan"), [this](bool busy) { m_isScanning.set(busy); }};
};
