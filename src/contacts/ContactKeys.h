#pragma once

#include "Contact.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

// Duplicate contacts: the keys that make two cards look like one person, and the grouping.
struct ContactGroup {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString reason MEMBER reason)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(QString mainName READ mainName)
    Q_PROPERTY(QVariantList members READ members)

public:
    QList<Contact> contacts; // richest first; the first is the main contact
    QString reason;
    bool operator==(const ContactGroup &) const = default;

    // The members' identifiers joined with "|".
    QString id() const;
    int count() const { return int(contacts.size()); }
    // The display name of the main contact.
    QString mainName() const;
    // What a row shows of each member: identifier, name, letter, details (its first three
    // numbers and addresses), thumbnail.
    QVariantList members() const;
};

namespace ContactKeys {

// The contact's full name, else its company, folded: full case folding, the marks of the
// canonical decomposition and invisible format characters dropped, whitespace runs made one
// blank. Bounded: only the first 1024 UTF-16 units count, the key keeps at most 256.
std::optional<QString> normalizedName(const ContactFields &contact);
std::optional<QString> foldName(const QString &name);

// The one rule for "the same number": cards whose numbers share this key are grouped, and only
// those (the merge keeps every written form whose text differs, so it needs no rule of its own).
// A number that libphonenumber reads under `region` (the Mac's region) is its E.164 form with
// ";ext=" and the extension; one that it cannot read is its numeric characters (of any script),
// the last nine of them. None for fewer than six digits of the number itself.
std::optional<QString> normalizedPhone(const QString &number, const std::optional<QString> &region);

// The address lower-cased and trimmed of space separators and tabs; none when empty.
std::optional<QString> emailKey(const QString &address);

int richness(const ContactFields &contact);

// Groups of two or more that share a name, phone or e-mail key, transitively; each richest
// first, ordered by the main contact's name key (contacts without one first). `region` reads
// the numbers as normalizedPhone() does.
QList<ContactGroup> findDuplicates(const QList<Contact> &contacts, const std::optional<QString> &region);
// The same, the members moved out of `contacts` (which keeps its length) instead of copied.
QList<ContactGroup> findDuplicates(QList<Contact> &&contacts, const std::optional<QString> &region);

// The display name: full name, else company, else "Ohne Namen".
QString displayName(const ContactFields &contact);
// The avatar's letter: the display name's first visible character, upper-cased.
QString avatarLetter(const QString &name);

} // namespace ContactKeys
