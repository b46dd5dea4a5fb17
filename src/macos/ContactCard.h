#pragma once

#include "Contact.h"
#include "VCard.h"

#include <optional>

// Between the contact's fields and its vCard 4.0 form. Cards are read as exporters write them
// (Apple's grouped labels, tel: addresses, names and addresses of more or fewer components, dates
// with a time, custom types as labels) and written in the store's one form. In a 4.0 card a
// property with more to it than its field holds (an unknown parameter, a second single value) is
// kept whole in `extra`, so reading and writing such a card loses nothing; a name or company so
// kept is shown all the same, and written once. Other versions are converted.
namespace ContactCard {

// `withImage` false leaves the full picture undecoded (imageDataAvailable still tells).
ContactFields fromCard(const VCard::Card &card, bool withImage = true);
VCard::Card toCard(const ContactFields &contact);

// The full name as the full-name formatter writes it: prefix, given, middle, family and suffix
// names separated by blanks; none when all are empty.
std::optional<QString> fullName(const ContactFields &contact);

} // namespace ContactCard
