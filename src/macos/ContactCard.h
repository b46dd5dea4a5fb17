#pragma once

#include "Contact.h"
#include "VCard.h"

#include <optional>

// Between the contact's fields and its vCard 4.0 form. A property that would not come back
// exactly as written from its field (an unknown form, a second single value) is kept whole in
// `extra`, so reading and writing a card loses nothing.
namespace ContactCard {

// `withImage` false leaves the full picture undecoded (imageDataAvailable still tells).
ContactFields fromCard(const VCard::Card &card, bool withImage = true);
VCard::Card toCard(const ContactFields &contact);

// The full name as the full-name formatter writes it: prefix, given, middle, family and suffix
// names separated by blanks; none when all are empty.
std::optional<QString> fullName(const ContactFields &contact);

} // namespace ContactCard
