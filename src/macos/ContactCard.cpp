#include "ContactCard.h"

#include <QSet>

#include <algorithm>

namespace ContactCard {

using VCard::Parameter;
using VCard::Property;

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
    return type == u"pref" || type == u"internet" || type == u"voice" || type == u"x400";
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

QString labelOf(const Property &property)
{
    const QStringList custom = property.parameter(QStringLiteral("X-LABEL"));
    if (!custom.isEmpty())
        return custom.first();
    QStringList types;
    for (const QString &type : property.parameter(QStringLiteral("TYPE"))) {
        const QString lower = type.toLower();
        if (!isNoiseType(lower) && !lower.isEmpty())
            types += lower;
    }
    return types.join(u',');
}

// Two forms of a property that read as the same field value: type names are caseless and
// preference marks carry nothing.
Property comparable(const Property &property)
{
    Property out = property;
    out.group = property.group.toLower();
    out.parameters.clear();
    for (const Parameter &parameter : property.parameters) {
        if (parameter.name == u"PREF")
            continue;
        if (parameter.name == u"TYPE") {
            Parameter types{parameter.name, {}};
            for (const QString &type : parameter.values) {
                const QString lower = type.toLower();
                if (!isNoiseType(lower) && !lower.isEmpty())
                    types.values += lower;
            }
            if (!types.values.isEmpty())
                out.parameters += types;
            continue;
        }
        out.parameters += parameter;
    }
    return out;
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
    QString digits = raw;
    if (raw.size() == 10 && raw[4] == u'-' && raw[7] == u'-') // 3.0's extended form
        digits = raw.left(4) + raw.mid(5, 2) + raw.mid(8, 2);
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
    const bool lenient = card.version == u"3.0";
    bool hasName = false, hasNickname = false, hasOrg = false, hasTitle = false, hasNote = false, hasPhoto = false;
    QList<Property> formattedNames;
    // The regenerated form must match the written one, else the property stays whole. A 3.0 card
    // may differ in its form, but a parameter the field would not write again keeps it whole too.
    auto same = [&](const Property &written, const Property &again) {
        if (!lenient)
            return comparable(written) == comparable(again);
        return std::all_of(written.parameters.cbegin(), written.parameters.cend(), [&](const Parameter &p) {
            return p.name == u"TYPE" || p.name == u"PREF" || again.parameters.contains(p);
        });
    };

    for (const Property &p : card.properties) {
        const QString &name = p.name;
        bool taken = false;
        if (name == u"FN") {
            formattedNames += p;
            continue;
        }
        if (!p.group.isEmpty()) {
            c.extra += p;
            continue;
        }
        if (name == u"N" && !hasName) {
            const QStringList parts = VCard::components(p.value);
            if (parts.size() == 5 && same(p, make(name, VCard::joinComponents(parts)))) {
                c.familyName = parts[0];
                c.givenName = parts[1];
                c.middleName = parts[2];
                c.namePrefix = parts[3];
                c.nameSuffix = parts[4];
                taken = hasName = !parts.join(QString()).isEmpty();
            }
        } else if ((name == u"NICKNAME" && !hasNickname) || (name == u"TITLE" && !hasTitle)
                   || (name == u"NOTE" && !hasNote)) {
            const QString text = VCard::unescapeText(p.value);
            if (!text.isEmpty() && same(p, make(name, VCard::escapeText(text)))) {
                (name == u"NICKNAME" ? c.nickname : name == u"TITLE" ? c.jobTitle : c.note) = text;
                (name == u"NICKNAME" ? hasNickname : name == u"TITLE" ? hasTitle : hasNote) = true;
                taken = true;
            }
        } else if (name == u"ORG" && !hasOrg) {
            QStringList parts = VCard::components(p.value);
            if (parts.size() <= 2 && !parts.join(QString()).isEmpty()) {
                if (parts.size() == 2 && parts[1].isEmpty())
                    parts.removeLast();
                if (same(p, make(name, VCard::joinComponents(parts)))) {
                    c.organizationName = parts[0];
                    c.departmentName = parts.value(1);
                    taken = hasOrg = true;
                }
            }
        } else if (name == u"BDAY" && !c.birthday) {
            const auto date = parseDate(p.value);
            if (date && same(p, make(name, dateText(*date)))) {
                c.birthday = date;
                taken = true;
            }
        } else if (name == u"X-DATE") {
            const auto date = parseDate(p.value);
            const LabeledDate item{labelOf(p), date.value_or(DateComponents{})};
            if (date && same(p, make(name, dateText(*date), labelParameters(item.label)))) {
                c.dates += item;
                taken = true;
            }
        } else if (name == u"TEL" || name == u"EMAIL" || name == u"URL" || name == u"IMPP" || name == u"X-SOCIALPROFILE"
                   || name == u"RELATED") {
            const bool text = name != u"URL" && name != u"IMPP";
            const bool related = name == u"RELATED";
            const LabeledText item{labelOf(p), text ? VCard::unescapeText(p.value) : p.value};
            const bool relatedAsText = !related || p.parameter(QStringLiteral("VALUE")) == QStringList{"text"};
            if (relatedAsText && same(p, labeled(name, item, text, related ? textValue : QList<Parameter>{}))) {
                QList<LabeledText> &list = name == u"TEL"               ? c.phoneNumbers
                                           : name == u"EMAIL"           ? c.emailAddresses
                                           : name == u"URL"             ? c.urlAddresses
                                           : name == u"IMPP"            ? c.instantMessageAddresses
                                           : name == u"X-SOCIALPROFILE" ? c.socialProfiles
                                                                        : c.contactRelations;
                list += item;
                taken = true;
            }
        } else if (name == u"ADR") {
            const QStringList parts = VCard::components(p.value);
            if (parts.size() == 7 && parts[0].isEmpty() && parts[1].isEmpty()) {
                const LabeledPostal item{labelOf(p), PostalAddress{parts[2], parts[3], parts[4], parts[5], parts[6]}};
                if (same(p, postalProperty(item))) {
                    c.postalAddresses += item;
                    taken = true;
                }
            }
        } else if (name == u"PHOTO" && !hasPhoto) {
            if (lenient) {
                const auto decoded =
                    QByteArray::fromBase64Encoding(p.value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (p.parameter(QStringLiteral("ENCODING")).value(0).compare(u"b", Qt::CaseInsensitive) == 0 && decoded
                    && !(*decoded).isEmpty()) {
                    if (withImage)
                        c.imageData = *decoded;
                    taken = hasPhoto = c.imageDataAvailable = true;
                }
            } else if (p.parameters.isEmpty() && p.value.startsWith(u"data:")) {
                const qsizetype comma = p.value.indexOf(u',');
                const QString head = p.value.left(comma);
                if (withImage) {
                    const auto decoded = QByteArray::fromBase64Encoding(p.value.mid(comma + 1).toLatin1(),
                                                                        QByteArray::AbortOnBase64DecodingErrors);
                    if (comma > 0 && decoded && !(*decoded).isEmpty() && p == photoProperty(*decoded)) {
                        c.imageData = *decoded;
                        taken = hasPhoto = c.imageDataAvailable = true;
                    }
                } else if (comma > 0 && head.endsWith(u";base64") && p.value.size() > comma + 1) {
                    // The scan leaves the picture undecoded; its form is checked when it is read whole.
                    taken = hasPhoto = c.imageDataAvailable = true;
                }
            }
        }
        if (!taken)
            c.extra += p;
    }

    // FN is the formatter's result: the first one that says so is dropped, any other kept.
    const QString derived = fullName(c).value_or(c.organizationName);
    bool dropped = false;
    for (const Property &p : formattedNames) {
        if (!dropped && p.parameters.isEmpty() && p.group.isEmpty() && VCard::unescapeText(p.value) == derived
            && p.value == VCard::escapeText(derived)) {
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
    const QStringList nameParts{c.familyName, c.givenName, c.middleName, c.namePrefix, c.nameSuffix};
    if (!nameParts.join(QString()).isEmpty())
        out += make(QStringLiteral("N"), VCard::joinComponents(nameParts));
    if (!c.nickname.isEmpty())
        out += make(QStringLiteral("NICKNAME"), VCard::escapeText(c.nickname));
    if (!c.organizationName.isEmpty() || !c.departmentName.isEmpty()) {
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
