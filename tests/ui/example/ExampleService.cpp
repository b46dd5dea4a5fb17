#include "ExampleService.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

ExampleService::ExampleService(QObject *parent)
    : QObject(parent)
{}

void ExampleService::scan(int count) { scanTask(count); }

QCoro::Task<> ExampleService::scanTask(int count)
{
    QPointer self(this);
    m_isScanning.set(true);
    auto items = co_await QtConcurrent::run([count, gate = gate] {
        if (gate)
            gate->acquire();
        QList<ExampleItem> list;
        for (int i = count; i > 0; --i)
            list.append({QStringLiteral("Datei %1").arg(i), double(i)});
        return list;
    });
    if (!self)
        co_return;
    m_items.setItems(std::move(items));
    m_isScanning.set(false);
    m_hasScanned.set(true);
    m_message.set(QStringLiteral("%1 Dateien gefunden").arg(count));
}

void ExampleService::prune(double minimumSize)
{
    QList<ExampleItem> kept;
    for (const auto &item : m_items.items()) {
        if (item.size >= minimumSize)
            kept.append(item);
    }
    m_items.setItems(std::move(kept));
}
