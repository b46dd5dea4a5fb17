/*
 * Feeds arbitrary bytes to the property list parser and aborts when a result contradicts itself. A
 * parse must give either an error or a valid value, and a value that was read must come back equal
 * after being written and parsed again. The binary writer has to take such a value, while the XML
 * writer has to take it or refuse it depending on its strings. The size check sits between parsing
 * and writing, so a huge expansion ends the run before either writer starts.
 */
#include "PropertyList.h"
#include "SameValue.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Values counted up to a cap: a small input may legally expand to millions of nodes, which
// the readers bound; writing and comparing those on every run would only slow the search.
qint64 countNodes(const QVariant &value, qint64 cap)
{
    // The node itself counts as one and its children get what is left of the cap, so the walk ends
    // soon after the cap is passed. A list of five strings with cap 3 counts 1, 2, 3, 4 and stops:
    // a result above the cap means too many, not the exact number.
    qint64 count = 1;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : *static_cast<const QVariantList *>(value.constData())) {
            count += countNodes(item, cap - count);
            if (count > cap)
                break;
        }
    } else if (value.typeId() == QMetaType::QVariantMap) {
        for (const QVariant &item : *static_cast<const QVariantMap *>(value.constData())) {
            count += countNodes(item, cap - count);
            if (count > cap)
                break;
        }
    }
    return count;
}

// Whether every string can be written in XML 1.0 (the binary form carries any string).
bool xmlCarries(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A high surrogate followed by a low one is a single character above U+FFFF, so both units
        // are consumed together. Half a pair on its own falls through to the next test and is
        // refused.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || QChar::isSurrogate(c) || c >= 0xFFFE)
            return false;
    }
    return true;
}

bool xmlCarries(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return xmlCarries(value.toString());
    case QMetaType::QVariantList:
        for (const QVariant &item : value.toList()) {
            if (!xmlCarries(item))
                return false;
        }
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!xmlCarries(it.key()) || !xmlCarries(it.value()))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

[[noreturn]] void failed(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

void requireRoundTrip(const QVariant &value, const QByteArray &written, const char *form)
{
    // An empty array is how the writers report a refusal, so it is tested before parsing;
    // otherwise a refusal would show up as a read error.
    if (written.isEmpty())
        failed(form, QStringLiteral("writer refused a value that was read"));
    const PropertyList::Parsed again = PropertyList::parse(written);
    if (!again.ok())
        failed(form, QStringLiteral("written form does not read: ") + again.error);
    if (!sameValue(again.value, value))
        failed(form, QStringLiteral("value changed in the round trip"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const PropertyList::Parsed parsed = PropertyList::parse(input);
    if (!parsed.ok()) {
        if (parsed.value.isValid())
            failed("error with a value", parsed.error);
        return 0;
    }
    if (!parsed.value.isValid())
        failed("success without a value");
    if (countNodes(parsed.value, 100000) > 100000)
        return 0;

    requireRoundTrip(parsed.value, PropertyList::toBinary(parsed.value), "binary");
    if (xmlCarries(parsed.value))
        requireRoundTrip(parsed.value, PropertyList::toXml(parsed.value), "xml");
    else if (!PropertyList::toXml(parsed.value).isEmpty())
        failed("xml", QStringLiteral("writer accepted a string XML cannot carry"));
    return 0;
}
