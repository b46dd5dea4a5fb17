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

Outcome merge(ContactStore &store, const ContactGroup &group);

// A save or fetch error as the user reads it.
QString errorText(const ContactStore::Error &error);
QString accountName(const ContactStore &store, const QString &identifier);

// The identity of values between cards.
namespace Identity {
// The same written form: a number whose text differs is kept beside the other, even where both
// are one number (ContactKeys::normalizedPhone), since "+1 800 FLOWERS" says more than its digits.
// A label is kept too: an entry without one is held by any entry of the same text.
bool samePhone(const LabeledText &held, const LabeledText &source);
bool sameEmail(const QString &a, const QString &b);
// Scheme and host caseless, the rest exact.
bool sameUrl(const QString &a, const QString &b);
// Every component, composed and trimmed.
bool samePostal(const PostalAddress &a, const PostalAddress &b);
} // namespace Identity

// Copies into `target` what it lacks of each source, in order; a single value it holds otherwise
// becomes a note line "Feld: Wert".
void absorb(const QList<Contact> &sources, ContactFields &target);
// Whether `merged` holds every value of `source` (a note line counts).
bool holds(const ContactFields &merged, const ContactFields &source);

// A date as the note line writes it: "14.12.1980", or "14.12." without a year.
QString dateText(const DateComponents &date);

} // namespace ContactMerge
