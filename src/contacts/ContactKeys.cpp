#include "ContactKeys.h"

#include "ContactCard.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <QtConcurrent>

#include <phonenumbers/logger.h>
#include <phonenumbers/phonenumberutil.h>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

QString ContactGroup::id() const
{
    QStringList ids;
    ids.reserve(contacts.size());
    for (const Contact &c : contacts)
        ids += c.identifier;
    return ids.join(u'|');
}

QString ContactGroup::mainName() const
{
    return contacts.isEmpty() ? QString() : ContactKeys::displayName(contacts.first());
}

QVariantList ContactGroup::members() const
{
    QVariantList out;
    out.reserve(contacts.size());
    for (const Contact &c : contacts) {
        QStringList details;
        for (const LabeledText &phone : c.phoneNumbers)
            details += phone.value;
        for (const LabeledText &email : c.emailAddresses)
            details += email.value;
        const QString name = ContactKeys::displayName(c);
        out += QVariantMap{{QStringLiteral("identifier"), c.identifier},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("letter"), ContactKeys::avatarLetter(name)},
                           {QStringLiteral("details"), details.mid(0, 3)},
                           {QStringLiteral("thumbnail"), c.thumbnailImageData}};
    }
    return out;
}

namespace ContactKeys {

namespace {

constexpr qsizetype nameInputLimit = 1024;
constexpr qsizetype nameKeyLimit = 256;
constexpr qsizetype phoneInputLimit = 256;

// The first `limit` UTF-16 units, never ending inside a surrogate pair.
QStringView head(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype n = limit;
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

QStringView viewOf(const std::u16string &text) { return QStringView(text.data(), qsizetype(text.size())); }

icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString composed(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toString();
    // Most keys are composed already: a check that copies nothing.
    const icu::UnicodeString view(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    if (nfc->isNormalized(view, status) && U_SUCCESS(status))
        return text.toString();
    status = U_ZERO_ERROR;
    const icu::UnicodeString out = nfc->normalize(view, status);
    return U_FAILURE(status) ? text.toString() : fromIcu(out);
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// One character of Latin-1 folded as the full folding folds it: its text (empty for a format
// character, two letters for ß) or a blank.
struct Latin1Fold {
    std::u16string text;
    bool space = false;
};

const std::array<Latin1Fold, 256> &latin1Folds()
{
    static const std::array<Latin1Fold, 256> table = [] {
        std::array<Latin1Fold, 256> t;
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
        for (UChar32 c = 0; c < 256; ++c) {
            if (u_isUWhiteSpace(c)) {
                t[size_t(c)].space = true;
                continue;
            }
            icu::UnicodeString text(c);
            text.foldCase(U_FOLD_CASE_DEFAULT);
            if (nfd && U_SUCCESS(status))
                text = nfd->normalize(text, status);
            for (int32_t i = 0; i < text.length(); ++i) {
                const int8_t type = u_charType(text.charAt(i));
                if (type != U_NON_SPACING_MARK && type != U_ENCLOSING_MARK && type != U_FORMAT_CHAR)
                    t[size_t(c)].text += char16_t(text.charAt(i));
            }
        }
        return t;
    }();
    return table;
}

bool isLatin1(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// The same result as the full folding for Latin-1 text, from the table instead of conversions.
void foldLatin1(QStringView name, std::u16string &key)
{
    const auto &folds = latin1Folds();
    bool pendingBlank = false;
    for (QChar c : name) {
        const Latin1Fold &fold = folds[c.unicode()];
        if (fold.space) {
            pendingBlank = !key.empty();
            continue;
        }
        for (char16_t folded : fold.text) {
            if (pendingBlank) {
                key += u' ';
                pendingBlank = false;
            }
            if (key.size() + 2 > std::size_t(nameKeyLimit))
                return;
            key += folded;
        }
    }
}

// The folded key of `name` into `key`, empty when there is none: no string of its own, so that
// grouping thousands of cards allocates nothing per card.
void foldInto(QStringView name, std::u16string &key)
{
    key.clear();
    name = head(name, nameInputLimit);
    if (isLatin1(name))
        return foldLatin1(name, key);
    icu::UnicodeString text = toIcu(name);
    text.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return;
    text = nfd->normalize(text, status);
    if (U_FAILURE(status))
        return;

    bool pendingBlank = false;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        const int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR)
            continue;
        if (u_isUWhiteSpace(c)) {
            pendingBlank = !key.empty();
            continue;
        }
        if (pendingBlank) {
            key += u' ';
            pendingBlank = false;
        }
        if (key.size() + 2 > std::size_t(nameKeyLimit))
            break;
        if (U_IS_BMP(c)) {
            key += char16_t(c);
        } else {
            key += char16_t(U16_LEAD(c));
            key += char16_t(U16_TRAIL(c));
        }
    }
}

// The name key of a card into `key` (empty: none); `full` is room for its full name.
void nameInto(const ContactFields &contact, std::u16string &full, std::u16string &key)
{
    // The full name as the formatter writes it: the given parts joined by blanks.
    full.clear();
    for (const QString *part :
         {&contact.namePrefix, &contact.givenName, &contact.middleName, &contact.familyName, &contact.nameSuffix}) {
        if (part->isEmpty())
            continue;
        if (!full.empty())
            full += u' ';
        full.append(reinterpret_cast<const char16_t *>(part->utf16()), std::size_t(part->size()));
    }
    foldInto(full.empty() ? QStringView(contact.organizationName) : viewOf(full), key);
}

std::optional<QString> keyText(const std::u16string &key)
{
    if (key.empty())
        return std::nullopt;
    return viewOf(key).toString();
}

constexpr std::size_t phoneMinimumDigits = 6;
constexpr std::size_t phoneTailDigits = 9;

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

const PhoneNumberUtil &phoneUtil()
{
    static PhoneNumberUtil *util = [] {
        PhoneNumberUtil *u = PhoneNumberUtil::GetInstance();
        u->SetLogger(new i18n::phonenumbers::NullLogger());
        return u;
    }();
    return *util;
}

// The last nine numeric characters of a number libphonenumber cannot read, into `key`.
void phoneTailInto(QStringView number, std::u16string &key)
{
    if (isAscii(number)) {
        for (QChar c : number) {
            if (c >= u'0' && c <= u'9')
                key += c.unicode();
        }
        if (key.size() < phoneMinimumDigits)
            key.clear();
        else if (key.size() > phoneTailDigits)
            key.erase(0, key.size() - phoneTailDigits);
        return;
    }
    // User-perceived characters whose first scalar has a numeric type.
    std::vector<std::pair<int32_t, int32_t>> kept;
    const icu::UnicodeString text = toIcu(number);
    int32_t i = 0;
    while (i < text.length()) {
        const UChar32 first = text.char32At(i);
        int32_t end = i + U16_LENGTH(first);
        // A character runs on over the marks and joiners that extend it.
        while (end < text.length()) {
            const UChar32 next = text.char32At(end);
            const int8_t type = u_charType(next);
            if (type != U_NON_SPACING_MARK && type != U_ENCLOSING_MARK && type != U_COMBINING_SPACING_MARK
                && next != 0x200D && !(next >= 0xFE00 && next <= 0xFE0F))
                break;
            end += U16_LENGTH(next);
        }
        if (u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            kept.push_back({i, end});
        i = end;
    }
    if (kept.size() < phoneMinimumDigits)
        return;
    for (std::size_t k = kept.size() > phoneTailDigits ? kept.size() - phoneTailDigits : 0; k < kept.size(); ++k)
        key.append(reinterpret_cast<const char16_t *>(text.getBuffer() + kept[k].first),
                   std::size_t(kept[k].second - kept[k].first));
}

// The phone key into `key`, empty when there is none; `region` as libphonenumber takes it.
void phoneInto(QStringView number, const std::string &region, std::u16string &key)
{
    key.clear();
    if (number.size() > phoneInputLimit)
        return;
    PhoneNumber parsed;
    if (phoneUtil().Parse(number.toUtf8().toStdString(), region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return phoneTailInto(number, key);
    std::string national;
    phoneUtil().GetNationalSignificantNumber(parsed, &national);
    // Service and short numbers ("112") are shared by everyone.
    if (national.size() < phoneMinimumDigits)
        return;
    std::string e164;
    phoneUtil().Format(parsed, PhoneNumberUtil::E164, &e164);
    if (parsed.has_extension() && !parsed.extension().empty())
        e164 += ";ext=" + parsed.extension();
    key.assign(e164.begin(), e164.end());
}

// Numbers can share a key only when they share its last digits: libphonenumber takes off a
// number's leading parts (international and national prefixes, the country code) and keeps its
// last digits and its extension as written, and the fallback key is the written number's tail.
constexpr std::size_t phoneSignatureDigits = 6;

// Keys with fewer digits (numbers of other numeral kinds) share one signature of their own.
constexpr qint32 otherSignature = 1'000'000;

// The last digits of a key, as a number; otherSignature when it has fewer.
qint32 keySignature(const std::u16string &key)
{
    qint32 signature = 0, scale = 1;
    std::size_t found = 0;
    for (auto c = key.rbegin(); c != key.rend() && found < phoneSignatureDigits; ++c) {
        const int digit = QChar(*c).digitValue();
        if (digit < 0)
            continue;
        signature += digit * scale;
        scale *= 10;
        ++found;
    }
    return found == phoneSignatureDigits ? signature : otherSignature;
}

// The same from the number as written, without reading it, where that is certain to agree: ASCII
// without letters (no extension words, vanity numbers or "tel:" forms), with more digits than any
// prefix could take; std::nullopt where the number must be read to know.
std::optional<qint32> writtenSignature(QStringView number)
{
    constexpr std::size_t enoughDigits = phoneSignatureDigits + 2;
    std::array<int, phoneSignatureDigits> last{};
    std::size_t digits = 0;
    for (QChar c : number) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
            return std::nullopt;
        if (u >= u'0' && u <= u'9')
            last[digits++ % phoneSignatureDigits] = u - u'0';
    }
    if (digits < enoughDigits)
        return std::nullopt;
    qint32 signature = 0;
    for (std::size_t k = 0; k < phoneSignatureDigits; ++k)
        signature = signature * 10 + last[(digits + k) % phoneSignatureDigits];
    return signature;
}

std::string regionCode(const std::optional<QString> &region)
{
    // "ZZ": no region, so that only numbers with their country code read.
    return region && !region->isEmpty() ? region->toStdString() : std::string("ZZ");
}

// The e-mail key into `key`, empty when there is none.
void emailInto(const QString &address, std::u16string &key)
{
    key.clear();
    // ASCII lower-cases letter by letter and its only space separator is the blank: one pass over
    // the address, left for the full way at its first other character.
    const auto *from = reinterpret_cast<const char16_t *>(address.utf16());
    key.resize(std::size_t(address.size()));
    bool ascii = true;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char16_t u = from[i];
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        key[i] = u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
    }
    if (ascii) {
        std::size_t start = 0, end = key.size();
        while (start < end && (key[start] == u' ' || key[start] == u'\t'))
            ++start;
        while (end > start && (key[end - 1] == u' ' || key[end - 1] == u'\t'))
            --end;
        key.erase(end).erase(0, start);
        return;
    }
    key.clear();
    const auto trimmable = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    const QString lower = address.toLower();
    qsizetype start = 0, end = lower.size();
    while (start < end && trimmable(lower[start]))
        ++start;
    while (end > start && trimmable(lower[end - 1]))
        --end;
    key.append(reinterpret_cast<const char16_t *>(lower.utf16()) + start, std::size_t(end - start));
}

// The first card that entered each key: open addressing over keys kept in one buffer, so that
// tens of thousands of cards cost no string and no node each.
class FirstByKey
{
public:
    static std::size_t hashOf(std::u16string_view key) { return std::hash<std::u16string_view>()(key); }

    // Asks for the slot of a key to come, so that its entering need not wait for memory.
    void prefetch(std::size_t hash) const
    {
        if (!table.empty())
            __builtin_prefetch(&table[hash & (table.size() - 1)]);
    }

    // Room for `keys` keys of `units` UTF-16 units in all, so that the table never grows on the way.
    void reserve(std::size_t keys, std::size_t units)
    {
        std::size_t wanted = 64;
        while (wanted < 2 * keys)
            wanted *= 2;
        if (wanted > table.size())
            grow(wanted);
        entries.reserve(keys);
        text.reserve(units);
    }

    // The card that first entered `key`, entering `card` when none did, and the key's entry.
    std::pair<qsizetype, std::size_t> enter(const std::u16string &key, qsizetype card)
    {
        return enter(key, hashOf(key), card);
    }

    // The same with the key's hashOf() made already.
    std::pair<qsizetype, std::size_t> enter(std::u16string_view key, std::size_t hash, qsizetype card)
    {
        if (2 * (entries.size() + 1) > table.size())
            grow(std::max<std::size_t>(64, 2 * table.size()));
        const std::size_t mask = table.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const quint64 slot = table[at];
            if (slot == 0) {
                table[at] = slotOf(hash, entries.size());
                entries.push_back({hash, text.size(), key.size(), card});
                text += key;
                return {card, entries.size() - 1};
            }
            // Another key's slot is passed by its hash's tag, without a look at its entry.
            if (slot >> 32 != hash >> 32)
                continue;
            const std::size_t index = std::size_t(quint32(slot)) - 1;
            const Entry &entry = entries[index];
            if (entry.hash == hash && keyOf(entry) == key)
                return {entry.card, index};
        }
    }

    QStringView key(std::size_t entry) const
    {
        const std::u16string_view k = keyOf(entries[entry]);
        return QStringView(k.data(), qsizetype(k.size()));
    }

private:
    struct Entry {
        std::size_t hash;
        std::size_t at;
        std::size_t length;
        qsizetype card;
    };

    std::u16string_view keyOf(const Entry &entry) const
    {
        return std::u16string_view(text).substr(entry.at, entry.length);
    }

    // A used slot: the hash's upper half as a tag, and the entry + 1.
    static quint64 slotOf(std::size_t hash, std::size_t entry)
    {
        return (quint64(hash) >> 32 << 32) | quint64(quint32(entry + 1));
    }

    void grow(std::size_t size)
    {
        table.assign(size, 0);
        const std::size_t mask = table.size() - 1;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            std::size_t at = entries[e].hash & mask;
            while (table[at] != 0)
                at = (at + 1) & mask;
            table[at] = slotOf(entries[e].hash, e);
        }
    }

    std::u16string text;
    std::vector<Entry> entries;
    std::vector<quint64> table; // 0: empty, else slotOf()
};

} // namespace

std::optional<QString> foldName(const QString &name)
{
    std::u16string key;
    foldInto(name, key);
    return keyText(key);
}

std::optional<QString> normalizedName(const ContactFields &contact)
{
    std::u16string full, key;
    nameInto(contact, full, key);
    return keyText(key);
}

std::optional<QString> normalizedPhone(const QString &number, const std::optional<QString> &region)
{
    std::u16string key;
    phoneInto(number, regionCode(region), key);
    return keyText(key);
}

std::optional<QString> emailKey(const QString &address)
{
    std::u16string key;
    emailInto(address, key);
    return keyText(key);
}

int richness(const ContactFields &c)
{
    return int(c.phoneNumbers.size() + c.emailAddresses.size() + c.postalAddresses.size() + c.urlAddresses.size())
           + (c.imageDataAvailable ? 2 : 0) + (c.organizationName.isEmpty() ? 0 : 1) + (c.birthday ? 1 : 0);
}

namespace {

// The grouping of `contacts`; the members are moved out of `movable` where it is given (the same
// cards), else copied.
QList<ContactGroup> grouped(const QList<Contact> &contacts, Contact *movable, const std::optional<QString> &region)
{
    const std::string phoneRegion = regionCode(region);
    const qsizetype n = contacts.size();
    const auto count = std::size_t(n);
    std::vector<qsizetype> parent(count);
    for (qsizetype i = 0; i < n; ++i)
        parent[std::size_t(i)] = i;
    enum Reason : quint8 { None, Name, Phone, Email };
    std::vector<Reason> reasons(count, None);

    auto root = [&](qsizetype i) {
        while (parent[std::size_t(i)] != i) {
            parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
            i = parent[std::size_t(i)];
        }
        return i;
    };
    auto link = [&](qsizetype i, qsizetype j, Reason reason) {
        const qsizetype r1 = root(j);
        const qsizetype r2 = root(i);
        if (r1 == r2)
            return;
        parent[std::size_t(r2)] = r1;
        if (reasons[std::size_t(r1)] == None)
            reasons[std::size_t(r1)] = reason;
    };

    // Reading a number with libphonenumber costs tens of microseconds, so only numbers that could
    // share their key with another are read, each written form once. A number whose last digits
    // no other number has keeps a key of its own, which links nothing.
    std::vector<qint32> written;
    // How many numbers have each signature: none, one, or more.
    std::vector<quint8> signatures(std::size_t(otherSignature) + 1, 0);
    std::size_t emailCount = 0, emailUnits = 0;
    QHash<QString, std::u16string> readKeys;
    std::u16string key;
    for (const Contact &c : contacts) {
        for (const LabeledText &phone : c.phoneNumbers) {
            std::optional<qint32> signature = writtenSignature(phone.value);
            if (!signature) {
                auto known = readKeys.find(phone.value);
                if (known == readKeys.end()) {
                    phoneInto(phone.value, phoneRegion, key);
                    known = readKeys.insert(phone.value, key);
                }
                signature = keySignature(*known);
            }
            written.push_back(*signature);
            quint8 &seen = signatures[std::size_t(*signature)];
            seen = std::min(seen + 1, 2);
        }
        emailCount += std::size_t(c.emailAddresses.size());
        for (const LabeledText &email : c.emailAddresses)
            emailUnits += std::size_t(email.value.size());
    }
    auto readKey = [&](const QString &number) -> const std::u16string & {
        auto known = readKeys.find(number);
        if (known == readKeys.end()) {
            phoneInto(number, phoneRegion, key);
            known = readKeys.insert(number, key);
        }
        return *known;
    };

    FirstByKey names, phones, emails;
    names.reserve(count, 16 * count);
    emails.reserve(emailCount, emailUnits);
    // The numbers of one signature are read only once cards of two groups hold them. Until then
    // their keys could only link cards already linked, and any later card links to one of them
    // alike: the numbers wait, in order, for the card that needs them read.
    struct Waiting {
        const QString *number;
        qsizetype card;
    };
    struct Bucket {
        bool read = false;
        std::vector<Waiting> waiting;
    };
    std::unordered_map<qint32, Bucket> buckets;
    auto linkPhone = [&](qsizetype i, const QString &number, qint32 signature) {
        if (signatures[std::size_t(signature)] < 2)
            return; // a key no other number can have
        Bucket &bucket = buckets[signature];
        if (!bucket.read) {
            if (bucket.waiting.empty() || root(bucket.waiting.front().card) == root(i)) {
                bucket.waiting.push_back({&number, i});
                return;
            }
            for (const Waiting &w : bucket.waiting) {
                const std::u16string &waitingKey = readKey(*w.number);
                if (!waitingKey.empty())
                    phones.enter(waitingKey, w.card);
            }
            bucket.read = true;
            bucket.waiting = {};
        }
        const std::u16string &phoneKeyOf = readKey(number);
        if (!phoneKeyOf.empty())
            link(i, phones.enter(phoneKeyOf, i).first, Phone);
    };

    // The name and e-mail keys depend on their card alone: made on all cores, in slices of cards,
    // and their hashes with them, so that the pass in card order below only enters them. Each
    // slice keeps its keys in one text, each key a span of it.
    struct Span {
        quint32 at = 0;
        quint32 length = 0;
    };
    std::vector<Span> nameSpans(count), emailSpans(emailCount);
    std::vector<std::size_t> nameHashes(count), emailHashes(emailCount), emailStart(count + 1, 0);
    for (qsizetype i = 0; i < n; ++i)
        emailStart[std::size_t(i) + 1] = emailStart[std::size_t(i)] + std::size_t(contacts[i].emailAddresses.size());
    constexpr qsizetype slice = 1024;
    std::vector<qsizetype> slices;
    for (qsizetype start = 0; start < n; start += slice)
        slices.push_back(start);
    std::vector<std::u16string> sliceTexts(slices.size());
    QtConcurrent::blockingMap(slices, [&](qsizetype start) {
        std::u16string &text = sliceTexts[std::size_t(start / slice)];
        std::u16string full, made;
        const auto keep = [&](Span &span, std::size_t &hash) {
            span = {quint32(text.size()), quint32(made.size())};
            hash = FirstByKey::hashOf(made);
            text += made;
        };
        for (qsizetype i = start; i < std::min(n, start + slice); ++i) {
            const auto at = std::size_t(i);
            nameInto(contacts[i], full, made);
            keep(nameSpans[at], nameHashes[at]);
            std::size_t e = emailStart[at];
            for (const LabeledText &email : contacts[i].emailAddresses) {
                emailInto(email.value, made);
                keep(emailSpans[e], emailHashes[e]);
                ++e;
            }
        }
    });
    const auto keyOf = [&](qsizetype card, const Span &span) {
        return std::u16string_view(sliceTexts[std::size_t(card / slice)]).substr(span.at, span.length);
    };

    std::vector<std::size_t> nameEntry(count, std::size_t(-1));
    std::size_t phoneAt = 0;
    constexpr qsizetype ahead = 8;
    for (qsizetype i = 0; i < n; ++i) {
        const auto at = std::size_t(i);
        if (i + ahead < n) {
            const auto later = std::size_t(i + ahead);
            names.prefetch(nameHashes[later]);
            for (std::size_t e = emailStart[later]; e < emailStart[later + 1]; ++e)
                emails.prefetch(emailHashes[e]);
        }
        if (nameSpans[at].length > 0) {
            const auto [first, entry] = names.enter(keyOf(i, nameSpans[at]), nameHashes[at], i);
            nameEntry[at] = entry;
            link(i, first, Name);
        }
        for (const LabeledText &phone : contacts[i].phoneNumbers)
            linkPhone(i, phone.value, written[phoneAt++]);
        for (std::size_t e = emailStart[at]; e < emailStart[at + 1]; ++e) {
            if (emailSpans[e].length > 0)
                link(i, emails.enter(keyOf(i, emailSpans[e]), emailHashes[e], i).first, Email);
        }
    }

    // Buckets only for roots with two or more members, in order of their first member, so that
    // the result does not depend on hashing and single contacts cost no list.
    std::vector<qsizetype> rootOf(count), members(count, 0), slot(count, -1);
    for (qsizetype i = 0; i < n; ++i)
        ++members[std::size_t(rootOf[std::size_t(i)] = root(i))];
    std::vector<qsizetype> roots;
    std::vector<std::vector<qsizetype>> bucketList;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype r = rootOf[std::size_t(i)];
        if (members[std::size_t(r)] < 2)
            continue;
        qsizetype &at = slot[std::size_t(r)];
        if (at < 0) {
            at = qsizetype(bucketList.size());
            roots.push_back(r);
            bucketList.emplace_back().reserve(std::size_t(members[std::size_t(r)]));
        }
        bucketList[std::size_t(at)].push_back(i);
    }

    const QString reasonTexts[] = {QStringLiteral("Ähnlich"), QStringLiteral("Gleicher Name"),
                                   QStringLiteral("Gleiche Telefonnummer"), QStringLiteral("Gleiche E-Mail-Adresse")};
    struct Sorted {
        QList<uint> key; // scalar values of the composed name key
        ContactGroup group;
    };
    std::vector<Sorted> groups;
    groups.reserve(bucketList.size());
    for (std::size_t b = 0; b < bucketList.size(); ++b) {
        const std::vector<qsizetype> &bucket = bucketList[b];
        std::vector<int> rich(bucket.size());
        for (std::size_t k = 0; k < bucket.size(); ++k)
            rich[k] = richness(contacts[bucket[k]]);
        std::vector<std::size_t> order(bucket.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rich[a] > rich[b]; });
        ContactGroup group;
        group.contacts.reserve(qsizetype(bucket.size()));
        for (std::size_t k : order) {
            if (movable)
                group.contacts += std::move(movable[bucket[k]]);
            else
                group.contacts += contacts[bucket[k]];
        }
        group.reason = reasonTexts[reasons[std::size_t(roots[b])]];
        const std::size_t entry = nameEntry[std::size_t(bucket[order.front()])];
        QList<uint> sortKey;
        if (entry != std::size_t(-1))
            sortKey = composed(names.key(entry)).toUcs4();
        groups.push_back({std::move(sortKey), std::move(group)});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Sorted &a, const Sorted &b) {
        return std::lexicographical_compare(a.key.cbegin(), a.key.cend(), b.key.cbegin(), b.key.cend());
    });
    QList<ContactGroup> out;
    out.reserve(qsizetype(groups.size()));
    for (Sorted &s : groups)
        out += std::move(s.group);
    return out;
}

} // namespace

QList<ContactGroup> findDuplicates(const QList<Contact> &contacts, const std::optional<QString> &region)
{
    return grouped(contacts, nullptr, region);
}

QList<ContactGroup> findDuplicates(QList<Contact> &&contacts, const std::optional<QString> &region)
{
    Contact *const movable = contacts.data();
    return grouped(contacts, movable, region);
}

QString avatarLetter(const QString &name)
{
    // Invisible format characters and blanks before the name are no letter.
    qsizetype start = 0;
    while (start < name.size() && (name[start].category() == QChar::Other_Format || name[start].isSpace()))
        ++start;
    const QString rest = name.mid(start);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? rest.left(end).toUpper() : QString();
}

QString displayName(const ContactFields &contact)
{
    const std::optional<QString> full = ContactCard::fullName(contact);
    if (full && !full->isEmpty())
        return *full;
    if (!contact.organizationName.isEmpty())
        return contact.organizationName;
    return QStringLiteral("Ohne Namen");
}

} // namespace ContactKeys
