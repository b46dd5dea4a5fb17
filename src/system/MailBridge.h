#pragma once

#include "Shell.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <optional>

// One large message of Mail's inbox or sent mailbox, as the scanning script reports it.
struct MailMessage {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString box MEMBER box)
    Q_PROPERTY(QString messageID MEMBER messageID)
    Q_PROPERTY(double size READ sizeValue)
    Q_PROPERTY(QVariant date READ dateValue)
    Q_PROPERTY(QString sender READ sender)
    Q_PROPERTY(QString subject READ subject)

public:
    QString box; // "inbox" or "sent"
    QString messageID;
    qint64 size = 0;
    std::optional<QDateTime> date;

    // Sender and subject are kept as the script wrote them, escaped UTF-8 in the scan's output that
    // all messages share, and decoded only when read: a scan of many messages shows few of them.
    QString sender() const { return decoded(m_senderAt, m_senderLength); }
    QString subject() const { return decoded(m_subjectAt, m_subjectLength); }
    void setSender(const QString &sender) { setTexts(sender, subject()); }
    void setSubject(const QString &subject) { setTexts(sender(), subject); }
    // The texts as views into `output` (escaped as the script writes them).
    void setRawTexts(const QByteArray &output, qsizetype senderAt, qsizetype senderLength, qsizetype subjectAt,
                     qsizetype subjectLength);

    bool operator==(const MailMessage &other) const;

    QString id() const { return box + u'|' + messageID; }
    double sizeValue() const { return double(size); }
    QVariant dateValue() const { return date ? QVariant(*date) : QVariant(); }

private:
    QString decoded(qsizetype at, qsizetype length) const;
    void setTexts(const QString &sender, const QString &subject);

    QByteArray m_texts;
    qsizetype m_senderAt = 0;
    qsizetype m_senderLength = 0;
    qsizetype m_subjectAt = 0;
    qsizetype m_subjectLength = 0;
};

// What crosses the border to the Mail application: its folder, the two scripts, the reading of
// their output and the sentence for a failed run.
namespace MailBridge {

// ~/Library/Mail.
QString mailFolder();

// Argument: the floor in bytes. Prints "J\t<n>", "T\t<n>", then "M\t<box>\t<id>\t<size>\t<age>\t<sender>\t<subject>"
// per message above the floor, sender and subject escaped (\\, \t, \n, \r).
QString scanScript();
// Arguments: "junk", or a box key and message ids. Junk: prints the count deleted. Else one line
// per id: "D\t<id>" moved to the trash, "N\t<id>" not there, "F\t<id>" refused.
QString deleteScript();

// How long a script may run, seconds; tests lower it.
inline std::atomic<double> timeLimit{180};

struct ScanOutput {
    bool junkSeen = false;
    std::optional<int> junkCount; // none when its line's count was unreadable
    bool trashSeen = false;
    std::optional<int> trashCount;
    QList<MailMessage> messages; // in output order
};

// Reads the scanning script's output as it wrote it; `now` dates the ages. Only M lines of the
// boxes "inbox" and "sent" with an id of 1 to 18 ASCII digits count, the first of a repeated box
// and id. The messages share `output`; their texts are decoded when read, as Shell decodes an
// output.
ScanOutput readScan(const QByteArray &output, const QDateTime &now);

struct DeleteOutput {
    QStringList moved;   // D
    QStringList missing; // N
    QStringList refused; // F
};
DeleteOutput readDelete(QStringView output);

// The German sentence for a run that did not end with status 0.
QString explain(const Shell::Result &result);

} // namespace MailBridge

Q_DECLARE_METATYPE(MailMessage)
