#include "ContactCard.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace ContactCard {

using VCard::Parameter;
using VCard::Property;

// Names compared as "TEL"_L1: a literal whose length is known, not counted at each comparison.
using namespace Qt::Literals::StringLiterals;

namespace {

// Labels that vCard names as types; any other label travels in X-LABEL.
const QSet<QString> &knownTypes()
{
    static const QSet<QString> types{QStringLiteral("home"),  QStringLiteral("work"),  QStringLiteral("cell"),
                                     QStringLiteral("fax"),   QStringLiteral("pager"), QStringLiteral("main"),
                                     QStringLiteral("other"), QStringLiteral("text"),  QStringLiteral("video")};
    return types;
}

// Types that only mark a preference or the obvious kind; they carry no label.
bool isNoiseType(const QString &type)
{
    return type == "pref"_L1 || type == "internet"_L1 || type == "voice"_L1 || type == "x400"_L1;
}

QList<Parameter> labelParameters(const QString &label)
{
    if (label.isEmpty())
        return {};
    const QStringList parts = label.split(u',');
    bool allKnown = true;
    for (const QString &part : parts)
        allKnown = allKnown && knownTypes().contains(part);
    if (allKnown)
        return {Parameter{QStringLiteral("TYPE"), parts}};
    return {Parameter{QStringLiteral("X-LABEL"), {label}}};
}

// The types vCard itself defines, read caselessly; any other type is a label of its own.
bool isStandardType(const QString &lower)
{
    static const QSet<QString> types{
        QStringLiteral("home"),         QStringLiteral("work"),      QStringLiteral("cell"),
        QStringLiteral("fax"),          QStringLiteral("pager"),     QStringLiteral("main"),
        QStringLiteral("other"),        QStringLiteral("text"),      QStringLiteral("video"),
        QStringLiteral("textphone"),    QStringLiteral("msg"),       QStringLiteral("bbs"),
        QStringLiteral("modem"),        QStringLiteral("car"),       QStringLiteral("isdn"),
        QStringLiteral("pcs"),          QStringLiteral("postal"),    QStringLiteral("parcel"),
        QStringLiteral("dom"),          QStringLiteral("intl"),      QStringLiteral("contact"),
        QStringLiteral("acquaintance"), QStringLiteral("friend"),    QStringLiteral("met"),
        QStringLiteral("co-worker"),    QStringLiteral("colleague"), QStringLiteral("co-resident"),
        QStringLiteral("neighbor"),     QStringLiteral("child"),     QStringLiteral("parent"),
        QStringLiteral("sibling"),      QStringLiteral("spouse"),    QStringLiteral("kin"),
        QStringLiteral("muse"),         QStringLiteral("crush"),     QStringLiteral("date"),
        QStringLiteral("sweetheart"),   QStringLiteral("me"),        QStringLiteral("agent"),
        QStringLiteral("emergency")};
    return types.contains(lower);
}

// Apple's own labels ("_$!<Mobile>!$_") as the types that say the same; any other label as written.
QString appleLabel(const QString &raw)
{
    const QString text = VCard::unescapeText(raw);
    if (!text.startsWith(u"_$!<") || !text.endsWith(u">!$_"))
        return text;
    const QString inner = text.mid(4, text.size() - 8);
    static const QHash<QString, QString> known{{QStringLiteral("Home"), QStringLiteral("home")},
                                               {QStringLiteral("Work"), QStringLiteral("work")},
                                               {QStringLiteral("Other"), QStringLiteral("other")},
                                               {QStringLiteral("Mobile"), QStringLiteral("cell")},
                                               {QStringLiteral("Main"), QStringLiteral("main")},
                                               {QStringLiteral("Pager"), QStringLiteral("pager")},
                                               {QStringLiteral("HomeFAX"), QStringLiteral("home,fax")},
                                               {QStringLiteral("WorkFAX"), QStringLiteral("work,fax")}};
    return known.value(inner, inner);
}

QString labelOf(const Property &property, const QString &groupLabel = {})
{
    if (!groupLabel.isEmpty())
        return groupLabel;
    const QStringList custom = property.parameter(QStringLiteral("X-LABEL"));
    if (!custom.isEmpty())
        return custom.first();
    QStringList types;
    // A quoted value is a list too: TYPE="work,voice".
    for (const QString &value : property.parameter(QStringLiteral("TYPE"))) {
        for (const QString &type : value.split(u',')) {
            const QString lower = type.toLower();
            if (!isNoiseType(lower) && !lower.isEmpty())
                types += isStandardType(lower) ? lower : type;
        }
    }
    return types.join(u',');
}

// Whether a property says nothing beyond what its field keeps: no parameter but the label's
// (TYPE, X-LABEL), preference marks, alternative ids, and the value types named.
bool onlyLabelParameters(const Property &property, std::initializer_list<const char16_t *> valueTypes = {})
{
    for (const Parameter &parameter : property.parameters) {
        const QString &name = parameter.name;
        if (name == "TYPE"_L1 || name == "X-LABEL"_L1 || name == "PREF"_L1 || name == "PID"_L1 || name == "ALTID"_L1)
            continue;
        if (name == "VALUE"_L1 && parameter.values.size() == 1) {
            const QString value = parameter.values[0].toLower();
            if (std::any_of(valueTypes.begin(), valueTypes.end(), [&](const char16_t *t) { return value == t; }))
                continue;
        }
        if (name == "CALSCALE"_L1 && parameter.values == QStringList{QStringLiteral("gregorian")})
            continue;
        return false;
    }
    return true;
}

// A piece of a value with its text escapes undone: nothing copied twice, and nothing to undo in
// most pieces.
QString unescaped(QStringView raw)
{
    return raw.contains(u'\\') ? VCard::unescapeText(raw.toString()) : raw.toString();
}

// A structured value's components, each a list split at unescaped commas.
QList<QStringList> componentLists(const QString &raw)
{
    QList<QStringList> out{{}};
    out.reserve(raw.count(u';') + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= raw.size(); ++i) {
        if (i < raw.size() && raw[i] == u'\\') {
            ++i;
            continue;
        }
        if (i == raw.size() || raw[i] == u';' || raw[i] == u',') {
            out.last() += unescaped(QStringView(raw).mid(start, i - start));
            if (i < raw.size() && raw[i] == u';')
                out += QStringList();
            start = i + 1;
        }
    }
    return out;
}

// The items of components `from` to `to` (inclusive), each component's items joined with `within`,
// the components with `between`, empty ones left out.
QString items(const QList<QStringList> &lists, qsizetype from, qsizetype to, const QString &within,
              const QString &between)
{
    // Joined as they come: most components hold one item or none.
    QString out;
    for (qsizetype k = from; k <= to && k < lists.size(); ++k) {
        bool first = true;
        for (const QString &item : lists[k]) {
            if (item.isEmpty())
                continue;
            if (!first)
                out += within;
            else if (!out.isEmpty())
                out += between;
            first = false;
            out += item;
        }
    }
    return out;
}

// More than `most` components that hold something: not a form this field reads.
bool fits(const QList<QStringList> &lists, qsizetype most)
{
    for (qsizetype k = most; k < lists.size(); ++k) {
        if (!lists[k].join(QString()).isEmpty())
            return false;
    }
    return true;
}

// A tel: address as the number the user would dial: its extension after a pause.
QString telNumber(const QString &value)
{
    const QStringList parts = value.mid(4).split(u';');
    // Percent escapes undone, unless they hide control characters.
    const auto decoded = [](const QString &text) {
        const QString out = QUrl::fromPercentEncoding(text.toUtf8());
        const bool control = std::any_of(out.cbegin(), out.cend(), [](QChar c) { return c < u' ' || c == u'\x7F'; });
        return control ? text : out;
    };
    QString number = decoded(parts[0]);
    for (qsizetype k = 1; k < parts.size(); ++k) {
        if (parts[k].startsWith(u"ext=", Qt::CaseInsensitive))
            number += u',' + decoded(parts[k].mid(4));
    }
    return number;
}

QString dateText(const DateComponents &date)
{
    const QString monthDay =
        QStringLiteral("%1%2").arg(date.month, 2, 10, QChar(u'0')).arg(date.day, 2, 10, QChar(u'0'));
    if (date.year)
        return QStringLiteral("%1").arg(*date.year, 4, 10, QChar(u'0')) + monthDay;
    return QStringLiteral("--") + monthDay;
}

bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

std::optional<DateComponents> parseDate(const QString &raw)
{
    DateComponents date;
    // A date and time: the day as written.
    const QString day = raw.section(u'T', 0, 0);
    QString digits = day;
    if (day.size() == 10 && day[4] == u'-' && day[7] == u'-') // 3.0's extended form
        digits = day.left(4) + day.mid(5, 2) + day.mid(8, 2);
    else if (day.size() == 7 && day.startsWith(u"--") && day[4] == u'-')
        digits = day.left(4) + day.mid(5, 2);
    if (digits.size() == 8 && allDigits(digits)) {
        date.year = digits.left(4).toInt();
        date.month = digits.mid(4, 2).toInt();
        date.day = digits.mid(6, 2).toInt();
    } else if (digits.size() == 6 && digits.startsWith(u"--") && allDigits(QStringView(digits).mid(2))) {
        date.month = digits.mid(2, 2).toInt();
        date.day = digits.mid(4, 2).toInt();
    } else {
        return std::nullopt;
    }
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || (date.year && *date.year < 1))
        return std::nullopt;
    return date;
}

QString mediaType(const QByteArray &data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (data.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    return QStringLiteral("application/octet-stream");
}

Property make(const QString &name, const QString &value, QList<Parameter> parameters = {})
{
    return Property{QString(), name, std::move(parameters), value};
}

Property labeled(const QString &name, const LabeledText &item, bool text, QList<Parameter> leading = {})
{
    leading += labelParameters(item.label);
    return make(name, text ? VCard::escapeText(item.value) : item.value, leading);
}

Property photoProperty(const QByteArray &data)
{
    return make(QStringLiteral("PHOTO"), QStringLiteral("data:") + mediaType(data) + QStringLiteral(";base64,")
                                             + QString::fromLatin1(data.toBase64()));
}

Property postalProperty(const LabeledPostal &item)
{
    const PostalAddress &a = item.value;
    return make(QStringLiteral("ADR"),
                VCard::joinComponents({QString(), QString(), a.street, a.city, a.state, a.postalCode, a.country}),
                labelParameters(item.label));
}

const QList<Parameter> textValue{Parameter{QStringLiteral("VALUE"), {QStringLiteral("text")}}};

} // namespace

std::optional<QString> fullName(const ContactFields &c)
{
    QStringList parts;
    for (const QString *part : {&c.namePrefix, &c.givenName, &c.middleName, &c.familyName, &c.nameSuffix}) {
        if (!part->isEmpty())
            parts += *part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u' ');
}

ContactFields fromCard(const VCard::Card &card, bool withImage)
{
    ContactFields c;
    // Cards of other versions are converted on their first writing; a 4.0 card keeps whole every
    // property with more to it than its field holds.
    const bool lenient = card.version != "4.0"_L1;
    bool hasName = false, hasNickname = false, hasOrg = false, hasTitle = false, hasNote = false, hasPhoto = false;
    QList<Property> formattedNames;
    // Apple's grouped form: "item1.TEL" labelled by "item1.X-ABLabel".
    QHash<QString, QString> groupLabels;
    for (const Property &p : card.properties) {
        if (!p.group.isEmpty() && p.name == "X-ABLABEL"_L1 && !groupLabels.contains(p.group.toLower()))
            groupLabels.insert(p.group.toLower(), appleLabel(p.value));
    }
    QSet<QString> labelsTaken;
    // A parameter the field would not write again (a 3.0 card's "X-SERVICE-TYPE=SMS", any other
    // "X-" parameter) keeps the property whole, so that a merge loses nothing of it. Older cards'
    // exporters add what says nothing of the value: its language (Outlook), and Evolution's own
    // record ids and "X-EVOLUTION-UI-SLOT=1", the row it shows the value in.
    auto plain = [&](const Property &p, std::initializer_list<const char16_t *> valueTypes = {}) {
        if (!lenient)
            return onlyLabelParameters(p, valueTypes);
        Property labelsOnly = p;
        labelsOnly.parameters.removeIf([](const Parameter &parameter) {
            return parameter.name == "LANGUAGE"_L1 || parameter.name == "X-EVOLUTION-UI-SLOT"_L1
                   || (parameter.name.startsWith(u"X-") && parameter.name.endsWith(u"-UUID"));
        });
        return onlyLabelParameters(labelsOnly, valueTypes);
    };
    auto nonEmpty = [](std::initializer_list<QString> parts, const QString &separator) {
        QString out;
        for (const QString &part : parts) {
            if (part.isEmpty())
                continue;
            if (!out.isEmpty())
                out += separator;
            out += part;
        }
        return out;
    };
    const QString blank(u' '), comma(QStringLiteral(", ")), line(u'\n');

    for (const Property &p : card.properties) {
        const QString &name = p.name;
        const QString group = p.group.toLower();
        const QString groupLabel = groupLabels.value(group);
        bool taken = false;
        if (name == "FN"_L1 && group.isEmpty()) {
            formattedNames += p;
            continue;
        }
        if (name == "X-ABLABEL"_L1 && !group.isEmpty())
            continue;
        const bool labelled = name == "TEL"_L1 || name == "EMAIL"_L1 || name == "URL"_L1 || name == "IMPP"_L1
                              || name == "X-SOCIALPROFILE"_L1 || name == "RELATED"_L1 || name == "ADR"_L1
                              || name == "X-DATE"_L1 || name == "X-ABDATE"_L1 || name == "X-ABRELATEDNAMES"_L1;
        // A group only labels (Apple's "item1.", khard's): its property reads as the same property
        // ungrouped, the label going with a field that shows one. Other exporters group by kind
        // ("WORK.ORG"). A name or company so grouped is kept whole (with its label) and shown all
        // the same; a 4.0 card keeps any other property of a kind's group whole.
        const bool shownWhole = name == "N"_L1 || name == "ORG"_L1;
        const bool labelGroup = !group.isEmpty() && groupLabels.contains(group);
        if (!group.isEmpty() && !labelled && !labelGroup && !lenient && !shownWhole) {
            c.extra += p;
            continue;
        }
        if (name == "N"_L1 && !hasName) {
            const QList<QStringList> parts = componentLists(p.value);
            // Beyond the five: a second family name and a generation. A name with more to it than
            // the fields hold (SORT-AS, another parameter, a group) is shown all the same, and a 4.0
            // card keeps the property whole. SORT-AS says how to sort the name, which Contacts does
            // by its own rule.
            Property named = p;
            named.parameters.removeIf([](const Parameter &x) { return x.name == "SORT-AS"_L1; });
            if (fits(parts, 7)) {
                c.familyName = nonEmpty({items(parts, 0, 0, blank, blank), items(parts, 5, 5, blank, blank)}, blank);
                c.givenName = items(parts, 1, 1, blank, blank);
                c.middleName = items(parts, 2, 2, blank, blank);
                c.namePrefix = items(parts, 3, 3, blank, blank);
                c.nameSuffix = nonEmpty({items(parts, 4, 4, comma, comma), items(parts, 6, 6, comma, comma)}, comma);
                hasName = !c.familyName.isEmpty() || !c.givenName.isEmpty() || !c.middleName.isEmpty()
                          || !c.namePrefix.isEmpty() || !c.nameSuffix.isEmpty();
                // An empty name says nothing: it is left out.
                taken = !labelGroup && (lenient ? plain(named) : plain(p) && group.isEmpty());
            }
        } else if ((name == "NICKNAME"_L1 && !hasNickname) || (name == "TITLE"_L1 && !hasTitle)
                   || (name == "NOTE"_L1 && !hasNote)) {
            const QString text = VCard::unescapeText(p.value);
            if (!text.isEmpty() && (lenient || p.parameters.isEmpty())) {
                (name == "NICKNAME"_L1 ? c.nickname : name == "TITLE"_L1 ? c.jobTitle : c.note) = text;
                (name == "NICKNAME"_L1 ? hasNickname : name == "TITLE"_L1 ? hasTitle : hasNote) = true;
                taken = true;
            }
        } else if (name == "ORG"_L1 && !hasOrg) {
            QStringList parts = VCard::components(p.value);
            while (parts.size() > 1 && parts.last().isEmpty())
                parts.removeLast();
            // Units below the department (RFC 6350 allows any number) are further parts of it. A 4.0
            // card keeps what the fields cannot give back whole, and shows it all the same.
            if (!parts.join(QString()).isEmpty()) {
                c.organizationName = parts[0];
                c.departmentName = QStringList(parts.mid(1)).join(QStringLiteral(", "));
                hasOrg = true;
                taken = !labelGroup && (lenient || (parts.size() <= 2 && plain(p) && group.isEmpty()));
            }
        } else if (name == "BDAY"_L1 && !c.birthday) {
            const auto date = parseDate(p.value);
            if (date && plain(p, {u"date", u"date-time", u"date-and-or-time", u"timestamp"})) {
                c.birthday = date;
                taken = true;
            }
        } else if (name == "X-DATE"_L1 || name == "X-ABDATE"_L1) {
            const auto date = parseDate(p.value);
            if (date && plain(p, {u"date", u"date-and-or-time"})) {
                c.dates += LabeledDate{labelOf(p, groupLabel), *date};
                taken = true;
            }
        } else if (name == "TEL"_L1 || name == "EMAIL"_L1 || name == "URL"_L1 || name == "IMPP"_L1
                   || name == "X-SOCIALPROFILE"_L1 || name == "RELATED"_L1 || name == "X-ABRELATEDNAMES"_L1) {
            const bool text = name != "URL"_L1 && name != "IMPP"_L1;
            QString value = text ? VCard::unescapeText(p.value) : p.value;
            const bool uri = p.parameter(QStringLiteral("VALUE")).value(0).compare(u"uri", Qt::CaseInsensitive) == 0;
            if (name == "TEL"_L1 && (uri || lenient) && p.value.startsWith(u"tel:", Qt::CaseInsensitive))
                value = telNumber(p.value);
            else if (!text && lenient) // Apple's 3.0 cards escape the colon: "http\://…"
                value.replace(QStringLiteral("\\:"), QStringLiteral(":"));
            const bool asText = name != "RELATED"_L1 || p.parameter(QStringLiteral("VALUE")) == QStringList{"text"};
            if (asText && !value.isEmpty() && plain(p, {u"uri", u"text"})) {
                QList<LabeledText> &list = name == "TEL"_L1               ? c.phoneNumbers
                                           : name == "EMAIL"_L1           ? c.emailAddresses
                                           : name == "URL"_L1             ? c.urlAddresses
                                           : name == "IMPP"_L1            ? c.instantMessageAddresses
                                           : name == "X-SOCIALPROFILE"_L1 ? c.socialProfiles
                                                                          : c.contactRelations;
                list += LabeledText{labelOf(p, groupLabel), value};
                taken = true;
            }
        } else if (name == "ADR"_L1) {
            const QList<QStringList> parts = componentLists(p.value);
            // LABEL is the address formatted, and GEO its place: Contacts keeps neither.
            Property address = p;
            address.parameters.removeIf([](const Parameter &x) { return x.name == "LABEL"_L1 || x.name == "GEO"_L1; });
            if (fits(parts, 7) && plain(address)) {
                // The post-office box and the extended address are further lines of the street.
                const PostalAddress address{nonEmpty({items(parts, 2, 2, line, line), items(parts, 1, 1, line, line),
                                                      items(parts, 0, 0, line, line)},
                                                     line),
                                            items(parts, 3, 3, comma, comma), items(parts, 4, 4, comma, comma),
                                            items(parts, 5, 5, comma, comma), items(parts, 6, 6, comma, comma)};
                if (address != PostalAddress{}) {
                    c.postalAddresses += LabeledPostal{labelOf(p, groupLabel), address};
                    taken = true;
                }
            }
        } else if (name == "PHOTO"_L1 && !hasPhoto) {
            if (lenient) {
                const QString encoding = p.parameter(QStringLiteral("ENCODING")).value(0);
                const auto decoded =
                    QByteArray::fromBase64Encoding(p.value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if ((encoding.compare(u"b", Qt::CaseInsensitive) == 0
                     || encoding.compare(u"base64", Qt::CaseInsensitive) == 0)
                    && decoded && !(*decoded).isEmpty()) {
                    if (withImage)
                        c.imageData = *decoded;
                    taken = hasPhoto = c.imageDataAvailable = true;
                }
            } else if (p.parameters.isEmpty() && p.value.startsWith(u"data:")) {
                const qsizetype at = p.value.indexOf(u',');
                const QString head = p.value.left(at);
                if (withImage) {
                    const auto decoded = QByteArray::fromBase64Encoding(p.value.mid(at + 1).toLatin1(),
                                                                        QByteArray::AbortOnBase64DecodingErrors);
                    if (at > 0 && decoded && !(*decoded).isEmpty() && p == photoProperty(*decoded)) {
                        c.imageData = *decoded;
                        taken = hasPhoto = c.imageDataAvailable = true;
                    }
                } else if (at > 0 && head.endsWith(u";base64") && p.value.size() > at + 1) {
                    // The scan leaves the picture undecoded; its form is checked when it is read whole.
                    taken = hasPhoto = c.imageDataAvailable = true;
                }
            }
        }
        // A label only where the field shows one; otherwise it stays with the card.
        if (taken && labelled && !group.isEmpty())
            labelsTaken.insert(group);
        if (!taken)
            c.extra += p;
    }
    // A group's label goes with the field that took it; otherwise it stays with the card.
    for (const Property &p : card.properties) {
        if (p.name == "X-ABLABEL"_L1 && !p.group.isEmpty() && !labelsTaken.contains(p.group.toLower()))
            c.extra += p;
    }

    // A card that names its person only in FN, with an empty N, none or one of a form not read (as
    // some exporters write it): the whole name is the given name, unless it is the company's.
    if (!hasName && !formattedNames.isEmpty()) {
        const Property &first = formattedNames.first();
        const QString text = VCard::unescapeText(first.value).trimmed();
        if (!text.isEmpty() && text != c.organizationName && (lenient || first.parameters.isEmpty()))
            c.givenName = text;
    }
    // FN is the formatter's result: the first one that says so is dropped, any other kept.
    const QString derived = fullName(c).value_or(c.organizationName);
    bool dropped = false;
    for (const Property &p : formattedNames) {
        if (!dropped && (lenient || p.parameters.isEmpty()) && VCard::unescapeText(p.value) == derived
            && (lenient || p.value == VCard::escapeText(derived))) {
            dropped = true;
            continue;
        }
        c.extra += p;
    }
    return c;
}

VCard::Card toCard(const ContactFields &c)
{
    VCard::Card card;
    card.version = QStringLiteral("4.0");
    QList<Property> &out = card.properties;
    // Always the formatter's name first; a different one read from a file follows in `extra`.
    out += make(QStringLiteral("FN"), VCard::escapeText(fullName(c).value_or(c.organizationName)));
    // A name or company kept whole in `extra` (the first of its name there, which reading it alone
    // does not take) stands for the fields while it still reads as they are.
    const auto keptWhole = [&](const QString &name) {
        VCard::Card kept;
        kept.version = QStringLiteral("4.0");
        for (const Property &p : c.extra)
            if (p.name == name && kept.properties.isEmpty())
                kept.properties += p;
        if (kept.properties.isEmpty())
            return false;
        const ContactFields read = fromCard(kept, false);
        const bool same =
            name == "N"_L1
                ? std::tie(read.familyName, read.givenName, read.middleName, read.namePrefix, read.nameSuffix)
                      == std::tie(c.familyName, c.givenName, c.middleName, c.namePrefix, c.nameSuffix)
                : std::tie(read.organizationName, read.departmentName)
                      == std::tie(c.organizationName, c.departmentName);
        return !read.extra.isEmpty() && same;
    };
    const QStringList nameParts{c.familyName, c.givenName, c.middleName, c.namePrefix, c.nameSuffix};
    if (!nameParts.join(QString()).isEmpty() && !keptWhole(QStringLiteral("N")))
        out += make(QStringLiteral("N"), VCard::joinComponents(nameParts));
    if (!c.nickname.isEmpty())
        out += make(QStringLiteral("NICKNAME"), VCard::escapeText(c.nickname));
    if ((!c.organizationName.isEmpty() || !c.departmentName.isEmpty()) && !keptWhole(QStringLiteral("ORG"))) {
        QStringList parts{c.organizationName};
        if (!c.departmentName.isEmpty())
            parts += c.departmentName;
        out += make(QStringLiteral("ORG"), VCard::joinComponents(parts));
    }
    if (!c.jobTitle.isEmpty())
        out += make(QStringLiteral("TITLE"), VCard::escapeText(c.jobTitle));
    if (c.birthday)
        out += make(QStringLiteral("BDAY"), dateText(*c.birthday));
    for (const LabeledText &item : c.phoneNumbers)
        out += labeled(QStringLiteral("TEL"), item, true);
    for (const LabeledText &item : c.emailAddresses)
        out += labeled(QStringLiteral("EMAIL"), item, true);
    for (const LabeledText &item : c.urlAddresses)
        out += labeled(QStringLiteral("URL"), item, false);
    for (const LabeledPostal &item : c.postalAddresses)
        out += postalProperty(item);
    for (const LabeledDate &item : c.dates)
        out += make(QStringLiteral("X-DATE"), dateText(item.value), labelParameters(item.label));
    for (const LabeledText &item : c.contactRelations)
        out += labeled(QStringLiteral("RELATED"), item, true, textValue);
    for (const LabeledText &item : c.socialProfiles)
        out += labeled(QStringLiteral("X-SOCIALPROFILE"), item, true);
    for (const LabeledText &item : c.instantMessageAddresses)
        out += labeled(QStringLiteral("IMPP"), item, false);
    if (!c.note.isEmpty())
        out += make(QStringLiteral("NOTE"), VCard::escapeText(c.note));
    if (!c.imageData.isEmpty())
        out += photoProperty(c.imageData);
    out += c.extra;
    return card;
}

} // namespace ContactCard
