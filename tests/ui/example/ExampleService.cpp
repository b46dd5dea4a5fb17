/*
 * Builds a list of items on a background thread and publishes it once the work is done. scan
 * launches the coroutine through m_scan, scanTask waits for the list and then sets the items, the
 * hasScanned flag and the message in that order, and prune filters what is listed.
 */
#include "ExampleService.h"

#include <QCoroFuture>
#include <QtConcurrent>

ExampleService::ExampleService(QObject *parent)
    : QObject(parent)
{}

void ExampleService::scan(int count) { m_scan.launch(scanTask(count)); }

QCoro::Task<> ExampleService::scanTask(int count)
{
    const Operation::Run run = m_scan.start();
    // The lambda copies the count, the gate pointer and the cancel flag and does not capture this,
    // so the background thread never reaches into the service.
    auto work = QtConcurrent::run([count, gate = gate, cancel = run.cancelFlag()] {
        if (gate)
            gate->acquire();
        QList<ExampleItem> list;
        // A count of 3 gives the sizes 3, 2, 1; zero or less gives an empty list. The cancel flag
        // is read before each item, so a cancelled run returns a short list.
        for (int i = count; i > 0 && !cancel->load(); --i)
            list.append({QStringLiteral("Datei %1").arg(i), double(i)});
        return list;
    });
    auto items = co_await work;
    // A run stopped during the wait publishes nothing, so its possibly short list never replaces
    // the items already shown.
    if (run.stopped())
        co_return;
    m_items.setItems(std::move(items));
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
