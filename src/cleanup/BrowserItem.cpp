/*
 * Answers what a browser item shows from one constant table with a row per kind: its stored name,
 * title, symbol, note and whether it starts ticked. The item's methods go through textsOf(), while
 * kindFromRawValue() searches the same table the other way. The hash takes in the fields that
 * equality compares.
 */
#include "BrowserItem.h"

namespace {

struct KindTexts {
    BrowserItem::Kind kind;
    const char *raw;
    const char *title;
    const char *symbol;
    const char *note;
    bool selectedByDefault;
};

const KindTexts kinds[] = {
    {BrowserItem::Kind::Cache, "cache", "Cache", "shippingbox",
     "Zwischengespeicherte Bilder und Seiten. Harmlos – wird bei Bedarf neu geladen.", true},
    {BrowserItem::Kind::History, "history", "Verlauf", "clock.arrow.circlepath",
     "Welche Seiten du besucht hast. Lesezeichen und Passwörter bleiben.", false},
    {BrowserItem::Kind::Cookies, "cookies", "Cookies", "person.badge.key",
     "Achtung: Du wirst danach auf den meisten Websites abgemeldet.", false},
    {BrowserItem::Kind::WebsiteData, "websiteData", "Website-Daten", "globe",
     "Gespeicherte Daten von Websites (z. B. Offline-Daten). Manche Seiten vergessen Einstellungen.", false},
};

// The enum's number is the row index, so the rows must stand in the order of the enum: WebsiteData
// is 3 and finds the fourth row.
const KindTexts &textsOf(BrowserItem::Kind kind) { return kinds[int(kind)]; }

} // namespace

QString BrowserItem::rawValue(Kind kind) { return QString::fromLatin1(textsOf(kind).raw); }

std::optional<BrowserItem::Kind> BrowserItem::kindFromRawValue(const QString &raw)
{
    for (const KindTexts &texts : kinds) {
        if (raw == QLatin1String(texts.raw))
            return texts.kind;
    }
    return std::nullopt;
}

QString BrowserItem::id() const { return browser + QLatin1Char('-') + rawValue(kind); }

QString BrowserItem::title() const { return QString::fromUtf8(textsOf(kind).title); }

QString BrowserItem::note() const { return QString::fromUtf8(textsOf(kind).note); }

QString BrowserItem::symbol() const { return QString::fromLatin1(textsOf(kind).symbol); }

bool BrowserItem::selectedByDefault() const { return textsOf(kind).selectedByDefault; }

size_t qHash(const BrowserItem &item, size_t seed)
{
    // held and seen stay out, as they do in equality: two equal items would otherwise get
    // different hashes.
    seed = qHashMulti(seed, item.browser, item.bundleID, BrowserItem::rawValue(item.kind), item.urls.size());
    for (const QString &url : item.urls)
        seed = qHashMulti(seed, url);
    return qHashMulti(seed, item.size, item.readable);
}
