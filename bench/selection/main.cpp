// bench-selection [ROWS] [TICKS]: a list of ROWS records (default 200,000) with one selection over
// it, as the mail and large-files pages keep, then TICKS single ticks (default 50); prints the
// time to attach and the time per tick, which the window waits for. Then every row is ticked and
// the ticked records are read from script one by one, as a page hands them to its service.
#include "RecordListModel.h"
#include "RecordSelection.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <chrono>
#include <cstdio>
#include <cstdlib>

struct Row {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(qint64 size MEMBER size)
public:
    QString id;
    qint64 size = 0;
    bool operator==(const Row &) const = default;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int ticks = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 50;
    QList<Row> items;
    items.reserve(rows);
    for (int i = 0; i < rows; ++i)
        items.push_back({QStringLiteral("/Users/anna/Library/Mail/V10/Postfach/INBOX.mbox/Messages/%1.emlx").arg(i),
                         qint64(1000 + i)});
    RecordListModel<Row> model;
    model.setItems(items);
    RecordSelection selection;
    selection.setKeyRole(QStringLiteral("id"));
    selection.setSizeRole(QStringLiteral("size"));
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    selection.setModels({&model});
    const double attach = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    start = clock::now();
    for (int i = 0; i < ticks; ++i)
        selection.toggle(items.at(qsizetype(i) * 7919 % rows).id);
    const double perTick = std::chrono::duration<double, std::milli>(clock::now() - start).count() / ticks;
    std::printf("rows %d, chosen %d, attach %.1f ms, %.2f ms per tick\n", rows, selection.count(), attach, perTick);

    selection.chooseAll();
    QQmlEngine engine;
    QJSEngine::setObjectOwnership(&selection, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("selection"), engine.newQObject(&selection));
    start = clock::now();
    const QJSValue read = engine.evaluate(
        QStringLiteral("selection.chosenRecords.map(record => record.id).filter(id => id.endsWith('.emlx')).length"));
    const double readAll = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    std::printf("every row ticked: %d records read from script in %.1f ms\n", read.toInt(), readAll);
    return 0;
}

#include "main.moc"
