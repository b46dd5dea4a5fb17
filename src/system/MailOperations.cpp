// The mail operations of MacSystemService: Mail is reached only through its scripts.

#include "AppIdentity.h"
#include "FileScanner.h"
#include "MacSystemService.h"
#include "SystemLog.h"
#include "UnfinishedWork.h"
#include "Workspace.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace {

// What Mail kept of what it was asked to move, one or more.
QString notMovedText(int count)
{
    return count == 1 ? QStringLiteral("1 E-Mail konnte nicht in den Papierkorb von Mail gelegt werden.")
                      : QStringLiteral("%1 E-Mails konnten nicht in den Papierkorb von Mail gelegt werden.").arg(count);
}

} // namespace

void MacSystemService::setMailMessages(QList<MailMessage> messages)
{
    if (m_mailMessages.setItems(std::move(messages)))
        emit mailMessagesChanged();
}

QCoro::Task<> MacSystemService::scanMail()
{
    Operation::Run run = m_mailScan.start();
    auto measuring = QtConcurrent::run(
        [folder = mailFolder, cancel = run.cancelFlag()] { return FileScanner::folderSize(folder, cancel.get()); });
    const std::optional<qint64> size = co_await measuring;
    if (run.stopped())
        co_return;
    if (!size)
        qCWarning(lcSystem).noquote() << "the Mail folder" << mailFolder << "cannot be measured";
    m_mailFolderSize.set(size);
    m_mailFolderLocked.set(!size.has_value());

    // The floor as it is now, after the measurement.
    const QStringList arguments{QString::number(qint64(m_mailMinimumMB.get()) * 1000000)};
    // The output's bytes: only the texts kept are decoded.
    auto running = runMailScript(MailBridge::scanScript(), arguments, MailBridge::timeLimit, Shell::Output::Bytes);
    Shell::Result result = co_await running;
    if (run.stopped())
        co_return;
    if (result.status != 0) {
        qCWarning(lcSystem).noquote() << "the mail scan ended with status" << result.status << result.err.left(300);
        setMessage(MailBridge::explain(result));
    } else {
        // Read and sorted off the main thread: a scan of many messages would stall the window.
        auto reading = QtConcurrent::run([output = std::move(result.outBytes), now = QDateTime::currentDateTime()] {
            MailBridge::ScanOutput read = MailBridge::readScan(output, now);
            MailBridge::sortLargestFirst(read.messages);
            return read;
        });
        MailBridge::ScanOutput read = co_await reading;
        if (run.stopped())
            co_return;
        if (read.junkSeen) {
            // The count shown is that of the ids held: emptying the junk acts on these alone.
            m_junkIDs = read.junkCount ? std::move(read.junkIDs) : QStringList();
            m_junkCount.set(read.junkCount ? std::optional<int>(int(m_junkIDs.size())) : std::nullopt);
        }
        if (read.trashSeen)
            m_mailTrashCount.set(read.trashCount);
        setMailMessages(std::move(read.messages));
    }
    run.end();
    m_hasScannedMail.set(true);
}

QCoro::Task<> MacSystemService::deleteMails(QList<MailMessage> messages)
{
    const UnfinishedWork::Guard unfinished{QStringLiteral("mail deletion")};
    const Operation::Run run = m_mailDeletion.start();
    QSet<QString> gone;
    qsizetype refused = 0;
    for (const QString &box : {QStringLiteral("inbox"), QStringLiteral("sent")}) {
        QStringList ids;
        for (const MailMessage &message : std::as_const(messages)) {
            if (message.box() == box && !ids.contains(message.messageID()))
                ids.append(message.messageID());
        }
        if (ids.isEmpty())
            continue;
        const QStringList arguments = QStringList{box} + ids;
        auto running = runMailScript(MailBridge::deleteScript(), arguments, MailBridge::timeLimit, Shell::Output::Text);
        const Shell::Result result = co_await running;
        if (run.stopped())
            co_return;
        if (result.status != 0) {
            // What an earlier mailbox's run moved is gone from Mail: its rows go before the failure
            // is told.
            qCWarning(lcSystem).noquote()
                << "the mail deletion in" << box << "ended with status" << result.status << result.err.left(300);
            dropMails(gone);
            setMessage(MailBridge::explain(result));
            co_return;
        }
        const MailBridge::DeleteOutput read = MailBridge::readDelete(result.out);
        const QSet<QString> asked(ids.cbegin(), ids.cend());
        int moved = 0;
        for (const QString &id : read.moved) {
            if (asked.contains(id) && !gone.contains(box + u'|' + id)) {
                gone.insert(box + u'|' + id);
                ++moved;
            }
        }
        for (const QString &id : read.missing) {
            if (asked.contains(id))
                gone.insert(box + u'|' + id);
        }
        for (const QString &id : read.refused) {
            if (asked.contains(id)) {
                qCWarning(lcSystem).noquote() << "Mail kept the message" << id << "of" << box;
                ++refused;
            }
        }
        m_mailTrashCount.set(m_mailTrashCount.get().value_or(0) + moved);
    }
    dropMails(gone);
    if (!m_mailTrashCount.get())
        m_mailTrashCount.set(0);
    if (refused > 0)
        setMessage(notMovedText(refused));
}

void MacSystemService::dropMails(const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return;
    QList<MailMessage> kept;
    for (const MailMessage &message : m_mailMessages.items()) {
        if (!ids.contains(message.id()))
            kept.append(message);
    }
    setMailMessages(std::move(kept));
}

QCoro::Task<> MacSystemService::deleteJunk()
{
    const UnfinishedWork::Guard unfinished{QStringLiteral("junk mail deletion")};
    const Operation::Run run = m_mailDeletion.start();
    // The messages counted on the page, by id: what came into the junk mailbox since stays.
    const QStringList ids = m_junkIDs;
    if (ids.isEmpty())
        co_return;
    const QStringList arguments = QStringList{QStringLiteral("junk")} + ids;
    auto running = runMailScript(MailBridge::deleteScript(), arguments, MailBridge::timeLimit, Shell::Output::Text);
    const Shell::Result result = co_await running;
    if (run.stopped())
        co_return;
    if (result.status != 0) {
        qCWarning(lcSystem).noquote() << "emptying Mail's junk mailbox ended with status" << result.status
                                      << result.err.left(300);
        setMessage(MailBridge::explain(result));
        co_return;
    }
    const MailBridge::DeleteOutput read = MailBridge::readDelete(result.out);
    const QSet<QString> asked(ids.cbegin(), ids.cend());
    QSet<QString> moved;
    QSet<QString> left; // no longer in the junk mailbox
    for (const QString &id : read.moved) {
        if (asked.contains(id))
            moved.insert(id);
    }
    for (const QString &id : read.missing) {
        if (asked.contains(id) && !moved.contains(id))
            left.insert(id);
    }
    for (const QString &id : read.refused) {
        if (asked.contains(id))
            qCWarning(lcSystem).noquote() << "Mail kept the junk message" << id;
    }
    // Refused ones and those Mail did not answer for are still junk and still counted.
    QStringList kept;
    for (const QString &id : std::as_const(m_junkIDs)) {
        if (!moved.contains(id) && !left.contains(id))
            kept.append(id);
    }
    m_junkIDs = std::move(kept);
    m_junkCount.set(int(m_junkIDs.size()));
    m_mailTrashCount.set(m_mailTrashCount.get().value_or(0) + int(moved.size()));
    if (moved.size() < asked.size())
        setMessage(notMovedText(int(asked.size() - moved.size())));
}

void MacSystemService::startMailScan() { m_mailScan.launch(scanMail()); }

void MacSystemService::startDeletingMails(const QStringList &ids)
{
    // The records as they are listed now, in list order.
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<MailMessage> messages;
    for (const MailMessage &message : m_mailMessages.items()) {
        if (wanted.contains(message.id()))
            messages.append(message);
    }
    m_mailDeletion.launch(deleteMails(std::move(messages)));
}

void MacSystemService::startDeletingJunk() { m_mailDeletion.launch(deleteJunk()); }

void MacSystemService::openMail()
{
    // The look-up reads the installed applications' Info.plists and signatures: never on the main
    // thread. Only Apple's own Mail is started, never a bundle that merely calls itself so.
    (void)QtConcurrent::run([] {
        if (const std::optional<QString> app = AppIdentity::application(QStringLiteral("com.apple.mail")))
            Workspace::openApplication(*app);
    });
}
