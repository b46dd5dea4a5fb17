/*
 * Folds a group of duplicate contacts into one card and removes the cards whose content that card
 * then holds. merge() drives it: it reads the cards anew, compares them with the scan, lets
 * absorb() gather the other cards' values, saves the result, reads it back and asks holds() about
 * a card before removing it. absorb() and holds() have to agree on what counts as the same value,
 * so they share the field table, the key functions and the note line format. A rule changed on one
 * side alone leaves cards undeleted or lets a value go missing.
 */
#include "ContactMerge.h"

#include "ContactCard.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace ContactMerge {

namespace {

// Pairs a member of ContactFields with the German label of its note line. absorb() and holds()
// both walk this table, so a field added here is merged and checked alike.
struct FieldLabel {
    QString ContactFields::*field;
    const char16_t *label;
};

// The single values that become a note line when the target holds another, in the note's order.
const FieldLabel labelledFields[] = {
    {&ContactFields::givenName, u"Vorname"},        {&ContactFields::middleName, u"Zweiter Vorname"},
    {&ContactFields::familyName, u"Nachname"},      {&ContactFields::organizationName, u"Firma"},
    {&ContactFields::departmentName, u"Abteilung"}, {&ContactFields::jobTitle, u"Position"},
    {&ContactFields::nickname, u"Spitzname"},
};
// Prefix and suffix fill an empty target but get no note line when they differ. holds() then
// answers false for that source, and merge() leaves its card in place.
const QString ContactFields::*const unlabelledFields[] = {&ContactFields::namePrefix, &ContactFields::nameSuffix};

// Compares folded keys, so "MÜLLER" and "Müller" are one name and cause no note line. Two names
// for which foldName() gives no key also count as equal, since empty optionals compare equal.
bool sameName(const QString &a, const QString &b) { return ContactKeys::foldName(a) == ContactKeys::foldName(b); }

// Looks for the block as whole lines: as the entire note, at its start, at its end or in between.
// "Firma: A" is thus not found in "Firma: AB". An empty block counts as held, which lets holds()
// pass a source without a note.
bool noteHolds(const QString &note, const QString &block)
{
    if (block.isEmpty() || note == block)
        return true;
    return note.startsWith(block + u'\n') || note.endsWith(u'\n' + block) || note.contains(u'\n' + block + u'\n');
}

// A card deleted elsewhere after it was read: what it held is in the merged card, and it is gone
// as the merge wanted, so its refused deletion is no failure.
bool goneMeanwhile(const ContactStore &store, const Contact &card, const ContactStore::Error &error)
{
    if (error.domain != u"CNErrorDomain" || error.code != ContactStore::recordDoesNotExist)
        return false;
    // The refusal alone is not enough: the card is looked up again, and a lookup that fails itself
    // counts as "still there", so the card is reported rather than counted as deleted.
    const ContactStore::Fetched now = store.fetch(ContactStore::Fields::Scan, false, QStringList{card.identifier});
    return !now.error && std::none_of(now.contacts.cbegin(), now.contacts.cend(), [&](const Contact &c) {
        return c.identifier == card.identifier;
    });
}

// The one place that builds a note line. holds() searches the note for exactly this text, so both
// sides must get it from here.
QString noteLine(const QString &label, const QString &value) { return label + QStringLiteral(": ") + value; }

template <typename T, typename Same>
bool listHolds(const QList<T> &list, const T &item, Same same)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const T &have) { return same(have, item); });
}

// Compares each item with the growing list, so a value that occurs twice in `from` is added once.
// The cost is the product of both lengths; the lists that may be long go through appendNewByKey()
// instead.
template <typename T, typename Same>
void appendNew(QList<T> &to, const QList<T> &from, Same same)
{
    for (const T &item : from) {
        if (!listHolds(to, item, same))
            to += item;
    }
}

// Labels are left out of the comparison: the same date under another label counts as held, and the
// label already in the target stays.
const auto sameValue = [](const auto &a, const auto &b) { return a.value == b.value; };

// A card's own marks (identity, revision, maker) stay with the card; the merged card writes its
// own. A name the card shows in place of its formatted one (FN) is something it says, and travels.
bool travels(const VCard::Property &property)
{
    return property.name != u"UID" && property.name != u"REV" && property.name != u"PRODID";
}

// An FN that says no more than the name `fields` show anyway.
bool formattedNameOf(const ContactFields &fields, const VCard::Property &property)
{
    // Both sides are compared in escaped form, because the property keeps its value as the vCard
    // writes it. A group or a parameter on the FN makes it more than the plain name, so such a
    // property is carried over.
    return property.name == u"FN" && property.group.isEmpty() && property.parameters.isEmpty()
           && property.value == VCard::escapeText(ContactCard::fullName(fields).value_or(fields.organizationName));
}

// Used by absorb() and holds() alike: if holds() looked at the unfiltered list, a source's own UID
// would be missing from the merged card and the source could not be deleted.
QList<VCard::Property> travelling(const QList<VCard::Property> &extra)
{
    QList<VCard::Property> out;
    for (const VCard::Property &property : extra) {
        if (travels(property))
            out += property;
    }
    return out;
}

} // namespace

namespace {

// Inside this namespace it takes the place of ContactKeys::emailKey() and does less: it lowers the
// case but does not trim. Addresses that differ in surrounding blanks are therefore both kept.
QString emailKey(const QString &email) { return email.toLower(); }

QString urlKey(const QString &url)
{
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    // Without "://" the host is taken to begin at the first character: "Host/Path" gets the key
    // "host/Path". The scan stops at the first '/', '?' or '#', since what follows may depend on
    // case.
    const qsizetype hostStart = scheme >= 0 ? scheme + 3 : 0;
    qsizetype hostEnd = hostStart;
    while (hostEnd < url.size() && url[hostEnd] != u'/' && url[hostEnd] != u'?' && url[hostEnd] != u'#')
        ++hostEnd;
    return url.left(hostEnd).toLower() + url.mid(hostEnd);
}

// Each component with its length before it, so that no two addresses share a key.
QString postalKey(const PostalAddress &a)
{
    // Street "ab" with city "c" gives "2:ab1:c0:0:0:", street "a" with city "bc" gives
    // "1:a2:bc0:0:0:". Joined without lengths, both would read "abc". The length is that of the
    // composed and trimmed text, the same text that follows it.
    QString key;
    for (const QString *part : {&a.street, &a.city, &a.state, &a.postalCode, &a.country}) {
        const QString norm = part->normalized(QString::NormalizationForm_C).trimmed();
        key += QString::number(norm.size()) + u':' + norm;
    }
    return key;
}

// The text is its own key, so a phone number is matched by its exact written form, as
// Identity::samePhone() does. It exists to give numbers the same kind of key function as the other
// lists.
QString textKey(const QString &text) { return text; }

// What a list of labelled values holds, each value's key made once: cards of thousands of numbers
// are compared by lookup, not each value against each. With `byLabel`, an entry with a label is
// held only by an entry of the same key and label (Identity::samePhone).
template <typename T, typename Key>
class Held
{
public:
    Held(const QList<T> &list, Key key, bool byLabel)
        : m_key(key),
          m_byLabel(byLabel)
    {
        for (const T &item : list)
            add(item);
    }
    bool holds(const T &item) const
    {
        // The key must be known first; the label matters only with `byLabel`. If "123" is held
        // without a label, "123" labelled "Mobil" is not held and gets added, while an unlabelled
        // "123" is held whatever labels are stored.
        const auto found = m_labels.constFind(m_key(item.value));
        return found != m_labels.cend() && (!m_byLabel || item.label.isEmpty() || found->contains(item.label));
    }
    void add(const T &item) { m_labels[m_key(item.value)].insert(item.label); }

private:
    Key m_key;
    bool m_byLabel;
    QHash<QString, QSet<QString>> m_labels;
};

// Appends to `to` each value of `from` that it does not hold yet, in order.
template <typename T, typename Key>
void appendNewByKey(QList<T> &to, const QList<T> &from, Key key, bool byLabel)
{
    // `held` has its own keys and does not refer to `to`, so the list can grow during the loop.
    // Each appended item has to be added to `held` as well, or a repeat within `from` would be
    // appended twice.
    Held<T, Key> held(to, key, byLabel);
    for (const T &item : from) {
        if (!held.holds(item)) {
            held.add(item);
            to += item;
        }
    }
}

template <typename T, typename Key>
bool holdsAllByKey(const QList<T> &list, const QList<T> &items, Key key, bool byLabel)
{
    // Saves building the lookup table when the source has nothing to compare.
    if (items.isEmpty())
        return true;
    const Held<T, Key> held(list, key, byLabel);
    return std::all_of(items.cbegin(), items.cend(), [&](const T &item) { return held.holds(item); });
}

} // namespace

// Not symmetric: the first argument is the entry already held. A labelled entry holds an
// unlabelled one of the same text, but not the other way round, so swapping the arguments changes
// the answer.
bool Identity::samePhone(const LabeledText &held, const LabeledText &source)
{
    return held.value == source.value && (source.label.isEmpty() || held.label == source.label);
}

// This and the two comparisons below go through the same key functions as the lookups in absorb()
// and holds(), so a changed key changes both.
bool Identity::sameEmail(const QString &a, const QString &b) { return emailKey(a) == emailKey(b); }

bool Identity::sameUrl(const QString &a, const QString &b) { return urlKey(a) == urlKey(b); }

bool Identity::samePostal(const PostalAddress &a, const PostalAddress &b) { return postalKey(a) == postalKey(b); }

QString dateText(const DateComponents &date)
{
    // Day and month are padded to two digits: day 5 and month 3 give "05.03.". absorb() writes
    // this text and holds() searches for it, so a new format must reach both, as it does from
    // here.
    const QString dayMonth =
        QStringLiteral("%1.%2.").arg(date.day, 2, 10, QChar(u'0')).arg(date.month, 2, 10, QChar(u'0'));
    return date.year ? dayMonth + QString::number(*date.year) : dayMonth;
}

void absorb(const QList<Contact> &sources, ContactFields &target)
{
    // The note as it was before the merge. Lines and source notes are checked against this copy,
    // while the new ones are collected apart and joined at the end.
    const QString ownNote = target.note;
    QStringList fieldLines;
    QStringList notes;
    // Drops a line that another source already gave or that the target's own note contains, so
    // merging the same cards again does not repeat it.
    auto addLine = [&](const QString &line) {
        if (!fieldLines.contains(line) && !noteHolds(ownNote, line))
            fieldLines += line;
    };
    // Lines are gathered per field, so that they come in the fields' order.
    QList<QStringList> linesPerField(std::size(labelledFields) + 1);

    for (const Contact &source : sources) {
        for (size_t f = 0; f < std::size(labelledFields); ++f) {
            const QString &theirs = source.*labelledFields[f].field;
            QString &ours = target.*labelledFields[f].field;
            // The first source with a value fills an empty field; later sources are compared with
            // that value. The order of `sources` therefore decides what becomes the field and what
            // becomes a note line.
            if (ours.isEmpty())
                ours = theirs;
            else if (!theirs.isEmpty() && !sameName(ours, theirs))
                linesPerField[f] += noteLine(QString::fromUtf16(labelledFields[f].label), theirs);
        }
        for (auto field : unlabelledFields) {
            // The table holds pointers to const members, so the cast is needed to write. It is
            // allowed because `target` itself is not const.
            if ((target.*field).isEmpty())
                const_cast<QString &>(target.*field) = source.*field;
        }
        if (!target.birthday)
            target.birthday = source.birthday;
        else if (source.birthday && *source.birthday != *target.birthday)
            linesPerField.last() += noteLine(QStringLiteral("Geburtstag"), dateText(*source.birthday));
        // Picture and thumbnail are taken together from one source, so they belong to each other.
        // A picture that differs from the target's is not stored anywhere; holds() notices this
        // and the source card stays.
        if (target.imageData.isEmpty() && !source.imageData.isEmpty()) {
            target.imageData = source.imageData;
            target.thumbnailImageData = source.thumbnailImageData;
            target.imageDataAvailable = true;
        }
        // Only phone numbers are compared with their labels. The other three keyed lists match by
        // value alone, and holds() must pass the same flags.
        appendNewByKey(target.phoneNumbers, source.phoneNumbers, textKey, true);
        appendNewByKey(target.emailAddresses, source.emailAddresses, emailKey, false);
        appendNewByKey(target.urlAddresses, source.urlAddresses, urlKey, false);
        appendNewByKey(target.postalAddresses, source.postalAddresses, postalKey, false);
        appendNew(target.dates, source.dates, sameValue);
        appendNew(target.contactRelations, source.contactRelations, sameValue);
        appendNew(target.socialProfiles, source.socialProfiles, sameValue);
        appendNew(target.instantMessageAddresses, source.instantMessageAddresses, sameValue);
        // Runs after the name fields were filled, because formattedNameOf() compares with the name
        // the target shows now. Earlier, an FN equal to a name just taken over would still look
        // new.
        for (const VCard::Property &property : travelling(source.extra)) {
            if (!target.extra.contains(property) && !formattedNameOf(target, property))
                target.extra += property;
        }
        if (!source.note.isEmpty() && !noteHolds(ownNote, source.note) && !notes.contains(source.note))
            notes += source.note;
    }
    for (const QStringList &lines : linesPerField) {
        for (const QString &line : lines)
            addLine(line);
    }
    // Own note first, then the field lines, then the sources' notes. Joining with a line break
    // puts each block on line boundaries, which noteHolds() relies on when holds() checks the
    // saved card.
    QStringList note;
    if (!ownNote.isEmpty())
        note += ownNote;
    note += fieldLines;
    note += notes;
    target.note = note.join(u'\n');
}

bool holds(const ContactFields &merged, const ContactFields &source)
{
    for (const FieldLabel &f : labelledFields) {
        const QString &theirs = source.*f.field;
        // An empty field in the merged card does not pass for a source that has a value: the value
        // must be in the field or in the note under its label.
        if (!theirs.isEmpty() && !sameName(merged.*f.field, theirs)
            && !noteHolds(merged.note, noteLine(QString::fromUtf16(f.label), theirs)))
            return false;
    }
    for (auto field : unlabelledFields) {
        if (!(source.*field).isEmpty() && !sameName(merged.*field, source.*field))
            return false;
    }
    if (source.birthday && merged.birthday != source.birthday
        && !noteHolds(merged.note, noteLine(QStringLiteral("Geburtstag"), dateText(*source.birthday))))
        return false;
    // Compares the bytes, so even the same motif in another encoding counts as different and keeps
    // the source card.
    if (!source.imageData.isEmpty() && merged.imageData != source.imageData)
        return false;
    if (!noteHolds(merged.note, source.note))
        return false;
    auto all = [](const auto &items, auto present) { return std::all_of(items.cbegin(), items.cend(), present); };
    return holdsAllByKey(merged.phoneNumbers, source.phoneNumbers, textKey, true)
           && holdsAllByKey(merged.emailAddresses, source.emailAddresses, emailKey, false)
           && holdsAllByKey(merged.urlAddresses, source.urlAddresses, urlKey, false)
           && holdsAllByKey(merged.postalAddresses, source.postalAddresses, postalKey, false)
           && all(source.dates, [&](const LabeledDate &d) { return listHolds(merged.dates, d, sameValue); })
           && all(source.contactRelations,
                  [&](const LabeledText &r) { return listHolds(merged.contactRelations, r, sameValue); })
           && all(source.socialProfiles,
                  [&](const LabeledText &s) { return listHolds(merged.socialProfiles, s, sameValue); })
           && all(source.instantMessageAddresses,
                  [&](const LabeledText &i) { return listHolds(merged.instantMessageAddresses, i, sameValue); })
           && all(travelling(source.extra),
                  [&](const VCard::Property &p) { return merged.extra.contains(p) || formattedNameOf(merged, p); });
}

QString errorText(const ContactStore::Error &error)
{
    if (error.domain == u"CNErrorDomain") {
        switch (error.code) {
        case ContactStore::recordNotWritable:
        case ContactStore::parentContainerNotWritable:
            return QStringLiteral("Der Kontakt liegt in einem Konto, das sich nicht ändern lässt (z. B. ein "
                                  "schreibgeschütztes Firmen- oder Google-Konto).");
        case ContactStore::accessDenied:
            return QStringLiteral("Clearnook darf die Kontakte nicht ändern. Erlaube es unter Systemeinstellungen › "
                                  "Datenschutz & Sicherheit › Kontakte.");
        case ContactStore::recordDoesNotExist:
            return QStringLiteral("Der Kontakt existiert nicht mehr – vielleicht wurde er gerade auf einem anderen "
                                  "Gerät geändert. Bitte neu prüfen.");
        default:
            break;
        }
    }
    // Reached for other domains and for codes without a text of their own. The result reads
    // "description (domain code)", so the cause can still be told apart.
    return error.description + QStringLiteral(" (") + error.domain + u' ' + QString::number(error.code) + u')';
}

QString accountName(const ContactStore &store, const QString &identifier)
{
    // A failed lookup and an empty list get the same neutral name. If there are several
    // containers, the first one counts, as in the ranking in merge().
    const auto containers = store.containersOfContact(identifier);
    if (!containers || containers->isEmpty())
        return QStringLiteral("unbekanntes Konto");
    const ContactStore::Container &c = containers->first();
    if (!c.name.isEmpty())
        return c.name;
    switch (c.type) {
    case 1:
        return QStringLiteral("Auf meinem Mac");
    case 2:
        return QStringLiteral("Exchange");
    case 3:
        return QStringLiteral("CardDAV");
    default:
        return QStringLiteral("unbekanntes Konto");
    }
}

// Works in stages, and each early return before the first update leaves the store as it was.
// `done` stays false on those that carry a message, so the group remains. An empty group returns
// without a message.
Outcome merge(ContactStore &store, const ContactGroup &group)
{
    Outcome outcome;
    if (group.contacts.isEmpty())
        return outcome;
    const QString failedOpening = QStringLiteral("Zusammenführen hat nicht geklappt: ");
    const QString mainIdentifier = group.contacts.first().identifier;
    QStringList memberIds;
    for (const Contact &member : group.contacts)
        memberIds += member.identifier;

    const ContactStore::Fetched fetched = store.fetch(ContactStore::Fields::All, false, memberIds);
    if (fetched.error) {
        outcome.message = failedOpening + errorText(*fetched.error);
        return outcome;
    }
    QList<Contact> cards = fetched.contacts;

    // Members changed since the scan: they take no part and stay as they are.
    QSet<QString> changedMembers;
    // The members none of whose cards remain have gone from the count.
    auto membersGone = [&](const QSet<QString> &remaining) {
        // Counts members, not cards: a member may stand for several cards through their unified
        // identifier and is gone only when none of them is in `remaining`. Changed members need
        // the separate test because their cards are taken out of `cards` later, and the lambda
        // sees the list as it is when called.
        qint64 gone = 0;
        for (const QString &member : memberIds) {
            bool stays = changedMembers.contains(member);
            for (const Contact &card : cards) {
                if ((card.unifiedIdentifier == member || card.identifier == member)
                    && remaining.contains(card.identifier))
                    stays = true;
            }
            gone += stays ? 0 : 1;
        }
        return gone;
    };

    // A member deleted since the scan: what it held may be what the merge was for, so nothing is
    // merged and the card that went is named.
    QStringList goneNames;
    for (const Contact &scanned : group.contacts) {
        const bool there = std::any_of(cards.cbegin(), cards.cend(), [&](const Contact &card) {
            return card.identifier == scanned.identifier || card.unifiedIdentifier == scanned.identifier;
        });
        if (!there)
            goneNames += QStringLiteral("„") + ContactKeys::displayName(scanned) + QStringLiteral("“");
    }
    // When no card at all came back, this is skipped and the more general message further down is
    // used.
    if (!cards.isEmpty() && !goneNames.isEmpty()) {
        outcome.message = failedOpening
                          + (goneNames.size() == 1 ? QStringLiteral("Seit der Prüfung gelöscht wurde ")
                                                   : QStringLiteral("Seit der Prüfung gelöscht wurden "))
                          + goneNames.join(QStringLiteral(", ")) + QStringLiteral(". Bitte neu prüfen.");
        return outcome;
    }

    // Every member was matched to this one card, so there is nothing left to merge and the group
    // counts as done.
    if (cards.size() == 1) {
        outcome.done = true;
        outcome.contactsRemoved = membersGone({cards.first().identifier});
        return outcome;
    }
    if (cards.isEmpty()) {
        outcome.message = failedOpening + QStringLiteral("Die Kontakte wurden nicht mehr gefunden. Bitte neu prüfen.");
        return outcome;
    }

    // Only members still as the scan saw them take part: one changed since is left, and named.
    const ContactStore::Fetched now = store.fetch(ContactStore::Fields::Scan, true, memberIds);
    if (now.error) {
        outcome.message = failedOpening + errorText(*now.error);
        return outcome;
    }
    QStringList changedNames;
    for (const Contact &scanned : group.contacts) {
        // The whole contact is compared with the scanned one, so a change in any compared field
        // takes the member out. Its values were not what the grouping was based on.
        const bool same = std::any_of(now.contacts.cbegin(), now.contacts.cend(),
                                      [&](const Contact &current) { return current == scanned; });
        const bool there = std::any_of(cards.cbegin(), cards.cend(), [&](const Contact &card) {
            return card.identifier == scanned.identifier || card.unifiedIdentifier == scanned.identifier;
        });
        if (same || !there)
            continue;
        changedMembers.insert(scanned.identifier);
        changedNames += QStringLiteral("„") + ContactKeys::displayName(scanned) + QStringLiteral("“ (Konto: ")
                        + accountName(store, scanned.identifier) + u')';
    }
    const QString changedText = QStringLiteral("Seit der Prüfung geändert, daher nicht zusammengeführt: ")
                                + changedNames.join(QStringLiteral(", ")) + u'.';
    if (!changedMembers.isEmpty()) {
        // Matches both identifiers, so that all cards behind a changed member leave the list. With
        // fewer than two cards left there is nothing to merge.
        cards.removeIf([&](const Contact &card) {
            return changedMembers.contains(card.identifier) || changedMembers.contains(card.unifiedIdentifier);
        });
        if (cards.size() < 2) {
            outcome.message = failedOpening
                              + (changedNames.size() == 1 ? QStringLiteral("Seit der Prüfung geändert wurde ")
                                                          : QStringLiteral("Seit der Prüfung geändert wurden "))
                              + changedNames.join(QStringLiteral(", ")) + QStringLiteral(". Bitte neu prüfen.");
            return outcome;
        }
    }

    const QString defaultAccount = store.defaultContainerIdentifier();
    QList<qsizetype> candidates(cards.size());
    QList<int> rank(cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        candidates[i] = i;
        const auto containers = store.containersOfContact(cards[i].identifier);
        const bool inDefault = containers && !containers->isEmpty() && containers->first().identifier == defaultAccount;
        // The default account weighs more than being the main contact: 0 is the main contact in
        // the default account, 1 another card there, 2 the main contact elsewhere, 3 the rest. The
        // stable sort keeps equal ranks in fetch order.
        rank[i] = (inDefault ? 0 : 2) + (cards[i].identifier == mainIdentifier ? 0 : 1);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](qsizetype a, qsizetype b) { return rank[a] < rank[b]; });

    const QString tooLarge = QStringLiteral("Zusammen hätten die Karten mehr Angaben, als die App „Kontakte“ in einer "
                                            "Karte speichern kann. Die Karten bleiben, wie sie sind.");
    std::optional<qsizetype> keeper;
    std::optional<ContactStore::Error> lastUpdateError;
    for (qsizetype index : candidates) {
        // Each attempt starts from a new copy, so a refused update leaves `cards` unchanged for
        // the next candidate. A card that is not complete is not written to, but still serves as a
        // source for the others.
        Contact copy = cards[index];
        if (!copy.complete)
            continue;
        QList<Contact> others;
        for (const Contact &card : cards) {
            if (card.identifier != copy.identifier)
                others += card;
        }
        absorb(others, copy);
        // Ends the merge instead of trying the next candidate. No update has succeeded at this
        // point, so the cards are still as they were.
        if (!ContactStore::keeps(copy)) {
            outcome.message = failedOpening + tooLarge;
            return outcome;
        }
        if (const auto refused = store.update(copy)) {
            lastUpdateError = refused;
            continue;
        }
        keeper = index;
        break;
    }

    QString mergedIdentifier;
    if (keeper) {
        mergedIdentifier = cards[*keeper].identifier;
    } else {
        // No card could be updated, so a new one is built. The main contact goes first if it still
        // takes part, else the best ranked card, because absorb() lets the first source fill the
        // empty fields.
        qsizetype seed = candidates.first();
        for (qsizetype index : candidates) {
            if (cards[index].identifier == mainIdentifier) {
                seed = index;
                break;
            }
        }
        QList<Contact> sources{cards[seed]};
        for (const Contact &card : cards) {
            if (card.identifier != cards[seed].identifier)
                sources += card;
        }
        Contact fresh;
        absorb(sources, fresh);
        if (!ContactStore::keeps(fresh)) {
            outcome.message = failedOpening + tooLarge;
            return outcome;
        }
        if (const auto refused = store.add(fresh)) {
            // Prefers the error of the last refused update over that of the failed addition, if
            // there was one.
            outcome.message = failedOpening + errorText(lastUpdateError.value_or(*refused));
            return outcome;
        }
        mergedIdentifier = fresh.identifier;
    }

    // Only what the saved card really holds may go.
    std::optional<Contact> merged;
    for (const Contact &card : store.fetch(ContactStore::Fields::All, false, QStringList{mergedIdentifier}).contacts) {
        // If the card does not come back, `merged` stays empty and the loop below keeps every
        // card.
        if (card.identifier == mergedIdentifier)
            merged = card;
    }

    QStringList failures;
    QStringList kept;
    QSet<QString> remaining;
    // A new card is not one of the members, so it is left out here and allowed for when the
    // removed contacts are counted.
    if (keeper)
        remaining.insert(mergedIdentifier);
    qint64 deleted = 0;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (keeper && i == *keeper)
            continue;
        const Contact &card = cards[i];
        const QString named = QStringLiteral("„") + ContactKeys::displayName(card) + QStringLiteral("“ (Konto: ")
                              + accountName(store, card.identifier) + u')';
        // Checks the card as read back, not the copy sent to the store, so a value lost in saving
        // keeps its source alive. `kept` lists these cards, `failures` those whose removal was
        // refused.
        if (!merged || !holds(*merged, card)) {
            kept += named;
            remaining.insert(card.identifier);
            continue;
        }
        if (const auto refused = store.remove(card); refused && !goneMeanwhile(store, card, *refused)) {
            failures += named;
            remaining.insert(card.identifier);
            continue;
        }
        ++deleted;
    }

    const QString keptText = QStringLiteral("Nicht alles passte in eine Karte, daher blieb erhalten: ")
                             + kept.join(QStringLiteral(", ")) + u'.';
    // With a keeper this does not apply: the merged values are then in a card that existed before.
    if (!keeper && deleted == 0) {
        // The new card would only add a further duplicate.
        if (merged)
            store.remove(*merged);
        if (failures.isEmpty()) {
            outcome.message =
                failedOpening + keptText + (changedNames.isEmpty() ? QString() : QStringLiteral(" ") + changedText);
            return outcome;
        }
        QStringList names;
        for (const Contact &card : cards)
            names += accountName(store, card.identifier);
        names.removeDuplicates();
        std::sort(names.begin(), names.end());
        outcome.message =
            QStringLiteral("Diese Kontakte liegen in einem schreibgeschützten Konto (")
            + names.join(QStringLiteral(", "))
            + QStringLiteral("). Clearnook darf sie dort weder ändern noch löschen. Führe sie bitte "
                             "direkt in diesem Konto zusammen (z. B. im Web bei Google oder in Outlook).");
        return outcome;
    }

    outcome.done = true;
    // Three members with one card each: with a keeper two are gone, giving 2. With a new card all
    // three are gone, less the one added, again 2.
    outcome.contactsRemoved = membersGone(remaining) - (keeper ? 0 : 1);
    if (!failures.isEmpty() || !kept.isEmpty() || !changedNames.isEmpty()) {
        QString text =
            keeper ? QStringLiteral("Die Angaben sind im Hauptkontakt zusammengeführt. ")
                   : QStringLiteral("Die Angaben stehen jetzt in einem neuen Kontakt in deinem Standard-Konto. ");
        if (!failures.isEmpty())
            text += QStringLiteral("Nicht löschen ließ sich: ") + failures.join(QStringLiteral(", "))
                    + QStringLiteral(". Dieses Konto ist schreibgeschützt – lösche die Karte dort selbst (z. B. im Web "
                                     "bei Google oder in Outlook), sonst taucht sie wieder auf.");
        // The opening sentence ends with a blank, but the parts after it do not, so a part adds
        // one only when another part came before it.
        if (!kept.isEmpty())
            text += (failures.isEmpty() ? QString() : QStringLiteral(" ")) + keptText;
        if (!changedNames.isEmpty())
            text += (failures.isEmpty() && kept.isEmpty() ? QString() : QStringLiteral(" ")) + changedText;
        outcome.message = text;
    }
    return outcome;
}

} // namespace ContactMerge
