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

namespace MailBridge {
struct ScanOutput;
ScanOutput readScan(const QByteArray &output, const QDateTime &now);
} // namespace MailBridge

// One large message of Mail's inbox or sent mailbox, as the scanning script reports it.
struct MailMessage {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString box READ box)
    Q_PROPERTY(QString messageID READ messageID)
    Q_PROPERTY(double size READ sizeValue)
    Q_PROPERTY(QVariant date READ dateValue)
    Q_PROPERTY(QString sender READ sender)
    Q_PROPERTY(QString subject READ subject)

public:
    qint64 size = 0;
    std::optional<QDateTime> date;

    // Box, id, sender and subject are kept as the script wrote them, in the scan's output that all
    // messages share, and turned into text only when read: a scan of many messages shows few of
    // them, and reading allocates nothing per message.
    QString box() const; // "inbox" or "sent"
    QString messageID() const;
    QString sender() const { return decoded(m_textsAt, m_senderLength); }
    QString subject() const { return decoded(m_textsAt + m_senderLength + 1, m_subjectLength); }
    void setBox(const QString &box) { setFields(box, messageID(), sender(), subject()); }
    void setMessageID(const QString &messageID) { setFields(box(), messageID, sender(), subject()); }
    void setSender(const QString &sender) { setFields(box(), messageID(), sender, subject()); }
    void setSubject(const QString &subject) { setFields(box(), messageID(), sender(), subject); }

    // Box and id as written, without building the texts.
    QByteArrayView boxBytes() const { return QByteArrayView(m_raw).sliced(m_keyAt, m_boxLength); }
    QByteArrayView idBytes() const { return QByteArrayView(m_raw).sliced(m_keyAt + m_boxLength + 1, m_idLength); }

    bool operator==(const MailMessage &other) const;

    QString id() const;
    double sizeValue() const { return double(size); }
    QVariant dateValue() const { return date ? QVariant(*date) : QVariant(); }

private:
    friend MailBridge::ScanOutput MailBridge::readScan(const QByteArray &output, const QDateTime &now);

    QString decoded(qsizetype at, qsizetype length) const;
    void setFields(const QString &box, const QString &messageID, const QString &sender, const QString &subject);

    // "<box>\t<id>" at m_keyAt and "<sender>\t<subject>" at m_textsAt, the texts escaped; empty
    // fields of a tab until set.
    QByteArray m_raw = QByteArrayLiteral("\t");
    qsizetype m_keyAt = 0;
    qsizetype m_textsAt = 0;
    qsizetype m_senderLength = 0;
    qsizetype m_subjectLength = 0;
    quint32 m_boxLength = 0;
    quint32 m_idLength = 0;
};
Q_DECLARE_TYPEINFO(MailMessage, Q_RELOCATABLE_TYPE);

// What crosses the border to the Mail application: its folder, the two scripts, the reading of
// their output and the sentence for a failed run.
namespace MailBridge {

// ~/Library/Mail.
QString mailFolder();

// Argument: the floor in bytes. Prints "J\t<n>" with a line "JM\t<id>" for each of the n junk
// messages, "T\t<n>", then "M\t<box>\t<id>\t<size>\t<age>\t<sender>\t<subject>" per message above
// the floor, sender and subject escaped (\\, \t, \n, \r).
QString scanScript();
// Arguments: a box key ("inbox", "sent" or "junk") and message ids. One line per id: "D\t<id>"
// moved to the trash, "N\t<id>" not in that box, "F\t<id>" refused.
QString deleteScript();

// How long a script may run, seconds; tests lower it.
inline std::atomic<double> timeLimit{180};

struct ScanOutput {
    bool junkSeen = false;
    std::optional<int> junkCount; // none when its line's count was unreadable
    QStringList junkIDs;          // JM lines' ids, each once, in output order
    bool trashSeen = false;
    std::optional<int> trashCount;
    QList<MailMessage> messages; // in output order
};

// Reads the scanning script's output as it wrote it; `now` dates the ages. Only M lines of the
// boxes "inbox" and "sent" with an id of 1 to 18 ASCII digits count, the first of a repeated box
// and id, and the first JM line of each such id. The messages share `output`; their texts are
// decoded when read, as Shell decodes an output. One pass over the bytes, nothing allocated per
// large message.
ScanOutput readScan(const QByteArray &output, const QDateTime &now);

// Largest first, equal sizes in the order given, as the list is shown.
void sortLargestFirst(QList<MailMessage> &messages);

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
