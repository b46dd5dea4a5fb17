#include "ContactKeys.h"

#include "ContactCard.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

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
QStringView head(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype n = limit;
    if (text[n - 1].isHighSurrogate())
        --n;
    return QStringView(text).left(n);
}

icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Text order by Unicode scalar values in composed form, not by UTF-16 units.
bool scalarLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

QString composed(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString out = nfc->normalize(toIcu(text), status);
    return U_FAILURE(status) ? text : fromIcu(out);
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
    QString text;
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
                    t[size_t(c)].text += QChar(char16_t(text.charAt(i)));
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
std::optional<QString> foldLatin1(QStringView name)
{
    const auto &folds = latin1Folds();
    QString key;
    bool pendingBlank = false;
    for (QChar c : name) {
        const Latin1Fold &fold = folds[c.unicode()];
        if (fold.space) {
            pendingBlank = !key.isEmpty();
            continue;
        }
        for (QChar folded : fold.text) {
            if (pendingBlank) {
                key += u' ';
                pendingBlank = false;
            }
            if (key.size() + 2 > nameKeyLimit)
                return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
            key += folded;
        }
    }
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

} // namespace

std::optional<QString> foldName(const QString &name)
{
    if (isLatin1(head(name, nameInputLimit)))
        return foldLatin1(head(name, nameInputLimit));
    icu::UnicodeString text = toIcu(head(name, nameInputLimit));
    text.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return std::nullopt;
    text = nfd->normalize(text, status);
    if (U_FAILURE(status))
        return std::nullopt;

    QString key;
    bool pendingBlank = false;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        const int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR)
            continue;
        if (u_isUWhiteSpace(c)) {
            pendingBlank = !key.isEmpty();
            continue;
        }
        if (pendingBlank) {
            key += u' ';
            pendingBlank = false;
        }
        if (key.size() + 2 > nameKeyLimit)
            break;
        if (U_IS_BMP(c)) {
            key += QChar(char16_t(c));
        } else {
            key += QChar(char16_t(U16_LEAD(c)));
            key += QChar(char16_t(U16_TRAIL(c)));
        }
    }
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

std::optional<QString> normalizedName(const ContactFields &contact)
{
    const std::optional<QString> full = ContactCard::fullName(contact);
    return foldName(full && !full->isEmpty() ? *full : contact.organizationName);
}

std::optional<QString> normalizedPhone(const QString &number)
{
    if (number.size() > phoneInputLimit)
        return std::nullopt;
    if (isAscii(number)) {
        QString digits;
        for (QChar c : number) {
            if (c >= u'0' && c <= u'9')
                digits += c;
        }
        if (digits.size() < 6)
            return std::nullopt;
        return digits.right(9);
    }
    // User-perceived characters whose first scalar has a numeric type.
    QStringList kept;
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
            kept += QString(reinterpret_cast<const QChar *>(text.getBuffer() + i), end - i);
        i = end;
    }
    if (kept.size() < 6)
        return std::nullopt;
    return kept.mid(std::max<qsizetype>(0, kept.size() - 9)).join(QString());
}

std::optional<QString> emailKey(const QString &address)
{
    QString key = address.toLower();
    auto trimmable = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = key.size();
    while (start < end && trimmable(key[start]))
        ++start;
    while (end > start && trimmable(key[end - 1]))
        --end;
    if (start == end)
        return std::nullopt;
    return key.mid(start, end - start);
}

int richness(const ContactFields &c)
{
    return int(c.phoneNumbers.size() + c.emailAddresses.size() + c.postalAddresses.size() + c.urlAddresses.size())
           + (c.imageDataAvailable ? 2 : 0) + (c.organizationName.isEmpty() ? 0 : 1) + (c.birthday ? 1 : 0);
}

QList<ContactGroup> findDuplicates(const QList<Contact> &contacts)
{
    const qsizetype n = contacts.size();
    QList<qsizetype> parent(n);
    for (qsizetype i = 0; i < n; ++i)
        parent[i] = i;
    QHash<QString, qsizetype> names, phones, emails;
    names.reserve(n);
    phones.reserve(n);
    emails.reserve(n);
    QHash<qsizetype, QString> reasons;

    auto root = [&](qsizetype i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    auto link = [&](qsizetype i, qsizetype j, const QString &reason) {
        const qsizetype r1 = root(j);
        const qsizetype r2 = root(i);
        if (r1 == r2)
            return;
        parent[r2] = r1;
        if (!reasons.contains(r1))
            reasons.insert(r1, reason);
    };
    auto enter = [&](QHash<QString, qsizetype> &table, const QString &key, qsizetype i, const QString &reason) {
        const auto found = table.constFind(key);
        if (found != table.constEnd())
            link(i, *found, reason);
        else
            table.insert(key, i);
    };

    const QString sameName = QStringLiteral("Gleicher Name");
    const QString samePhone = QStringLiteral("Gleiche Telefonnummer");
    const QString sameEmail = QStringLiteral("Gleiche E-Mail-Adresse");
    QList<std::optional<QString>> nameKeys(n);
    for (qsizetype i = 0; i < n; ++i) {
        const Contact &c = contacts[i];
        nameKeys[i] = normalizedName(c);
        if (nameKeys[i])
            enter(names, *nameKeys[i], i, sameName);
        for (const LabeledText &phone : c.phoneNumbers) {
            if (const auto key = normalizedPhone(phone.value))
                enter(phones, *key, i, samePhone);
        }
        for (const LabeledText &email : c.emailAddresses) {
            if (const auto key = emailKey(email.value))
                enter(emails, *key, i, sameEmail);
        }
    }

    // Buckets only for roots with two or more members, in order of their first member, so that
    // the result does not depend on hashing and single contacts cost no list.
    QList<qsizetype> rootOf(n);
    QList<qsizetype> members(n, 0);
    for (qsizetype i = 0; i < n; ++i)
        ++members[rootOf[i] = root(i)];
    QHash<qsizetype, qsizetype> slot;
    QList<qsizetype> roots;
    QList<QList<qsizetype>> bucketList;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype r = rootOf[i];
        if (members[r] < 2)
            continue;
        auto found = slot.constFind(r);
        if (found == slot.constEnd()) {
            found = slot.insert(r, bucketList.size());
            roots += r;
            bucketList += QList<qsizetype>();
            bucketList.last().reserve(members[r]);
        }
        bucketList[*found] += i;
    }

    struct Sorted {
        QString key;
        ContactGroup group;
    };
    QList<Sorted> groups;
    for (qsizetype b = 0; b < bucketList.size(); ++b) {
        const qsizetype r = roots[b];
        const QList<qsizetype> &bucket = bucketList[b];
        QList<int> rich(bucket.size());
        for (qsizetype k = 0; k < bucket.size(); ++k)
            rich[k] = richness(contacts[bucket[k]]);
        QList<qsizetype> order(bucket.size());
        for (qsizetype k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return rich[a] > rich[b]; });
        ContactGroup group;
        group.contacts.reserve(bucket.size());
        for (qsizetype k : order)
            group.contacts += contacts[bucket[k]];
        group.reason = reasons.value(r, QStringLiteral("Ähnlich"));
        const auto &firstKey = nameKeys[bucket[order.first()]];
        groups += Sorted{firstKey ? composed(*firstKey) : QString(), std::move(group)};
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Sorted &a, const Sorted &b) { return scalarLess(a.key, b.key); });
    QList<ContactGroup> out;
    out.reserve(groups.size());
    for (Sorted &s : groups)
        out += std::move(s.group);
    return out;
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
