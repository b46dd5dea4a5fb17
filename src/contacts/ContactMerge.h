#pragma once

#include "ContactKeys.h"
#include "ContactStore.h"

#include <QString>

#include <optional>

// Merging a group of duplicate contacts into one card. A card is deleted only when the merged
// card, read back after its save, holds every value of it; the others stay and are named.
namespace ContactMerge {

struct Outcome {
    bool done = false; // the group is done with: the page drops it
    std::optional<QString> message;
    qint64 contactsRemoved = 0; // by how much the number of contacts went down
};

// `region` is the user's region for reading phone numbers written without a country code.
Outcome merge(ContactStore &store, const ContactGroup &group, const std::optional<QString> &region);

// A save or fetch error as the user reads it.
QString errorText(const ContactStore::Error &error);
QString accountName(const ContactStore &store, const QString &identifier);

// The identity of values between cards.
class Identity
{
public:
    explicit Identity(const std::optional<QString> &region);
    // The same number by its country code, national number and extension (read in the region),
    // else the same digits of any script with a leading 00 read as +.
    bool samePhone(const QString &a, const QString &b) const;
    static bool sameEmail(const QString &a, const QString &b);
    // Scheme and host caseless, the rest exact.
    static bool sameUrl(const QString &a, const QString &b);
    // Every component, composed and trimmed.
    static bool samePostal(const PostalAddress &a, const PostalAddress &b);

private:
    QString m_region;
};

// Copies into `target` what it lacks of each source, in order; a single value it holds otherwise
// becomes a note line "Feld: Wert".
void absorb(const QList<Contact> &sources, ContactFields &target, const Identity &identity);
// Whether `merged` holds every value of `source` (a note line counts).
bool holds(const ContactFields &merged, const ContactFields &source, const Identity &identity);

// A date as the note line writes it: "14.12.1980", or "14.12." without a year.
QString dateText(const DateComponents &date);

} // namespace ContactMerge
