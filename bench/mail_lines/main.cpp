// The reader of the mail scan's output: writes a file of M lines (fixed seed) and times the reading
// of it as the service gets it (the bytes the tool wrote) and its sorting, with the peak memory.
//   bench-mail-lines --write FILE [LINES]    the output, J and T lines first
//   bench-mail-lines FILE                     one measured reading
//   bench-mail-lines --list FILE              then what the main thread does with the list: the
//                                             list model taking it and the page's selection over it
#include "MailBridge.h"
#include "RecordSelection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <cstdio>

namespace {

int write(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QRandomGenerator random(21);
    QByteArray out = "J\t12\nT\t4\n";
    for (int i = 0; i < lines; ++i) {
        // About 200 bytes a line: a sender with an address, a subject with an escaped tab.
        out += "M\t" + QByteArray(i % 3 ? "inbox" : "sent") + '\t' + QByteArray::number(100000 + i) + '\t'
               + QByteArray::number(5000001 + random.bounded(40000000)) + '\t'
               + QByteArray::number(-random.bounded(100000000)) + "\tJörg Müller-Lüdenscheidt <joerg."
               + QByteArray::number(i) + "@example.org>\tRe: Fotos vom Sommerfest\\tTeil " + QByteArray::number(i)
               + " – Anhänge, Entwürfe und die Liste für nächste Woche, bitte ansehen\n";
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                return 1;
            out.clear();
        }
    }
    return file.write(out) == out.size() ? 0 : 1;
}

double megabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == u"--write")
        return write(args[1], args.size() > 2 ? args[2].toInt() : 200000);
    const bool list = args.size() == 2 && args[0] == u"--list";
    if (args.size() != 1 && !list) {
        std::fprintf(stderr, "usage: bench-mail-lines --write FILE [LINES] | bench-mail-lines [--list] FILE\n");
        return 2;
    }
    QFile file(args.last());
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const double before = megabytes();
    // As Shell hands it over to the scan: the bytes as the tool wrote them.
    const QByteArray output = file.readAll();
    QElapsedTimer timer;
    timer.start();
    MailBridge::ScanOutput read = MailBridge::readScan(output, QDateTime::currentDateTime());
    const qint64 ms = timer.elapsed();
    // Then sorted as the service lists them, in the same worker.
    timer.restart();
    MailBridge::sortLargestFirst(read.messages);
    const qint64 sortMs = timer.elapsed();
    std::printf("lines %lld, bytes %lld, readScan %lld ms, sort %lld ms, peak %.0f MB (%.0f MB before reading)\n",
                qlonglong(read.messages.size()), qlonglong(file.size()), qlonglong(ms), qlonglong(sortMs), megabytes(),
                before);
    if (list) {
        // As the mail page holds it: one model, a selection keyed by id counting sizes.
        RecordListModel<MailMessage> model;
        RecordSelection selection;
        selection.setModels({&model});
        selection.setKeyRole(QStringLiteral("id"));
        selection.setSizeRole(QStringLiteral("size"));
        const qsizetype count = read.messages.size();
        timer.restart();
        model.setItems(std::move(read.messages));
        QCoreApplication::processEvents();
        const qint64 listMs = timer.elapsed();
        timer.restart();
        selection.setChosen(model.items().first().id(), true);
        const qint64 tickMs = timer.elapsed();
        std::printf("main thread: the list of %lld taken and counted %lld ms, one row ticked %lld ms\n",
                    qlonglong(count), qlonglong(listMs), qlonglong(tickMs));
        return 0;
    }
    return read.messages.isEmpty() ? 1 : 0;
}
