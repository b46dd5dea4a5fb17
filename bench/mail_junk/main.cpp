// bench-mail-junk [N]: in a simulated Mac with Mail's store (make-sample --variant mail), puts N
// junk messages (default 10,000) into the first account's junk mailbox, then runs the mail scan's
// script and the emptying of the junk mailbox through osascript as the service runs them, and
// prints the seconds each took beside their time limit, and what they found and moved.
#include "MailBridge.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// A small junk message as Mail stores it.
bool writeJunk(const QString &folder, int id)
{
    const QByteArray message = "From: Gewinnspiel <gewinn" + QByteArray::number(id)
                               + "@example.org>\r\nSubject: Sie haben gewonnen\r\n"
                                 "Date: Sat, 14 Dec 2024 12:00:00 +0000\r\n\r\nText\r\n";
    const QByteArray tail = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>date-received</key>\n\t<integer>1734177600</integer>\n</dict>\n</plist>\n";
    QFile file(folder + u'/' + QString::number(id) + QStringLiteral(".emlx"));
    const QByteArray all = QByteArray::number(message.size()) + '\n' + message + tail;
    return file.open(QIODevice::WriteOnly) && file.write(all) == all.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const QString store = MailBridge::mailFolder() + QStringLiteral("/V10");
    const QStringList accounts = QDir(store).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (accounts.isEmpty()) {
        std::fprintf(stderr, "bench-mail-junk: no Mail store in %s (make-sample --variant mail)\n", qPrintable(store));
        return 2;
    }
    const QString junk = store + u'/' + accounts.first() + QStringLiteral("/Junk.mbox/Messages");
    QDir().mkpath(junk);
    for (int i = 0; i < count; ++i) {
        if (!writeJunk(junk, 700000 + i)) {
            std::fprintf(stderr, "bench-mail-junk: cannot write into %s\n", qPrintable(junk));
            return 1;
        }
    }
    const double limit = MailBridge::timeLimit;

    QElapsedTimer clock;
    clock.start();
    const Shell::Result scanned =
        Shell::runBlocking(QStringLiteral("/usr/bin/osascript"),
                           Shell::osascriptArguments(MailBridge::scanScript(), {QStringLiteral("5000000")}), limit,
                           Shell::defaultGrace, Shell::Output::Bytes);
    const double scanSeconds = double(clock.elapsed()) / 1000.0;
    const MailBridge::ScanOutput read = MailBridge::readScan(scanned.outBytes, QDateTime::currentDateTime());
    std::printf("scan of %d junk messages: %.1f s of %.0f, status %d, %lld junk ids read\n", count, scanSeconds, limit,
                scanned.status, static_cast<long long>(read.junkIDs.size()));
    if (scanned.status != 0)
        std::printf("  %s\n", qPrintable(scanned.err.left(300)));

    clock.restart();
    const Shell::Result emptied = Shell::runBlocking(
        QStringLiteral("/usr/bin/osascript"),
        Shell::osascriptArguments(MailBridge::deleteScript(), QStringList{QStringLiteral("junk")} + read.junkIDs),
        limit);
    const double emptySeconds = double(clock.elapsed()) / 1000.0;
    const MailBridge::DeleteOutput deleted = MailBridge::readDelete(emptied.out);
    std::printf("emptying the junk of %lld messages: %.1f s of %.0f, status %d, %lld moved, %lld missing, %lld "
                "refused\n",
                static_cast<long long>(read.junkIDs.size()), emptySeconds, limit, emptied.status,
                static_cast<long long>(deleted.moved.size()), static_cast<long long>(deleted.missing.size()),
                static_cast<long long>(deleted.refused.size()));
    if (emptied.status != 0)
        std::printf("  %s\n", qPrintable(emptied.err.left(300)));
    // The sample's own junk comes on top of the bench's.
    const bool fits = scanned.status == 0 && emptied.status == 0 && read.junkIDs.size() >= count
                      && deleted.moved.size() == read.junkIDs.size();
    return fits ? 0 : 1;
}
