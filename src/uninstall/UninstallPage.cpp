/*
 * Answers the uninstaller page's questions from the lists the shared AppRemover holds, and keeps
 * no state of its own. QML passes an application's URL and the URLs it has unticked; each such
 * call looks the records up afresh through appAt() and loaded(), then hands them to a static
 * function that works on its arguments alone. The total, the confirmation and the list of chosen
 * URLs share chosen() as their filter, so they agree for the same input.
 */
#include "UninstallPage.h"

#include "AppRemover.h"
#include "ByteText.h"
#include "DateText.h"

#include <QCollator>
#include <QDir>

#include <algorithm>

namespace {

// Absent means the cache has no entry for this application; an empty list means it has one without
// leftovers. untickedAtFirst() relies on the difference.
std::optional<QList<Leftover>> loaded(const QString &url)
{
    // One binding serves both the lookup and the end check, since iterators may only be compared
    // within the same container.
    const auto &cache = AppRemover::shared()->leftovers();
    const auto found = cache.constFind(url);
    return found == cache.cend() ? std::nullopt : std::optional<QList<Leftover>>(*found);
}

// Returns a copy, so the record stays usable if the service's list changes. Absent when no listed
// application has exactly this URL.
std::optional<RemovableApp> appAt(const QString &url)
{
    for (const RemovableApp &app : AppRemover::shared()->apps()) {
        if (app.url == url)
            return app;
    }
    return std::nullopt;
}

QSet<QString> setOf(const QStringList &list) { return QSet<QString>(list.cbegin(), list.cend()); }

} // namespace

// These texts are keys as well as captions: sortNames() hands them out and sortFromRawValue()
// matches them exactly.
QString UninstallPage::rawValue(Sort sort)
{
    switch (sort) {
    case Sort::Size:
        return QStringLiteral("Größe");
    case Sort::Name:
        return QStringLiteral("Name");
    case Sort::Used:
        return QStringLiteral("Zuletzt benutzt");
    }
    return {};
}

std::optional<UninstallPage::Sort> UninstallPage::sortFromRawValue(const QString &text)
{
    // A new Sort value must be added here and in sortNames() too; left out here, its text is
    // unknown and the list falls back to sorting by size.
    for (Sort sort : {Sort::Size, Sort::Name, Sort::Used}) {
        if (rawValue(sort) == text)
            return sort;
    }
    return std::nullopt;
}

QList<RemovableApp> UninstallPage::shownApps(const QList<RemovableApp> &apps, const QString &search, Sort sort)
{
    QList<RemovableApp> shown;
    for (const RemovableApp &app : apps) {
        if (search.isEmpty() || app.name.contains(search, Qt::CaseInsensitive))
            shown.append(app);
    }
    switch (sort) {
    case Sort::Size:
        // Largest first, ties in incoming order: sizes 5, 9, 5 become 9 and then the two 5s as
        // they came.
        std::stable_sort(shown.begin(), shown.end(),
                         [](const RemovableApp &a, const RemovableApp &b) { return a.size > b.size; });
        break;
    case Sort::Name: {
        // The Finder's order: case ignored, runs of digits by their value.
        QCollator collator(QLocale(QStringLiteral("de_DE")));
        // Puts "Tool 9" before "Tool 10"; compared character by character, "1" would come before
        // "9".
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(shown.begin(), shown.end(), [&collator](const RemovableApp &a, const RemovableApp &b) {
            return collator.compare(a.name, b.name) < 0;
        });
        break;
    }
    case Sort::Used:
        // Never used counts as the most distant past.
        std::stable_sort(shown.begin(), shown.end(), [](const RemovableApp &a, const RemovableApp &b) {
            // Nothing sorts before an application without a date, not even another one without:
            // stable_sort needs a strict order. Past this check b has a date to read. The result
            // runs from no date through 2021 to 2024.
            if (!b.lastUsed)
                return false;
            return !a.lastUsed || *a.lastUsed < *b.lastUsed;
        });
        break;
    }
    return shown;
}

QString UninstallPage::usedText(const std::optional<QDateTime> &date)
{
    // A present value can still be an invalid date, for instance when usedCaption() is given
    // something that does not convert.
    if (!date || !date->isValid())
        return QStringLiteral("Nie oder unbekannt benutzt");
    return QStringLiteral("Zuletzt benutzt ") + DateText::relative(*date);
}

// Leftovers not yet loaded count as none, and an excluded URL that matches no item has no effect.
QList<Leftover> UninstallPage::chosen(const std::optional<QList<Leftover>> &leftovers, const QSet<QString> &excluded)
{
    QList<Leftover> items;
    for (const Leftover &item : leftovers.value_or(QList<Leftover>())) {
        if (!excluded.contains(item.url))
            items.append(item);
    }
    return items;
}

// An item of unknown size adds 0, so the total can be too low. An application of 100 bytes with
// leftovers of 20, unknown and 30, the last excluded, gives 120.
qint64 UninstallPage::totalSize(const RemovableApp &app, const std::optional<QList<Leftover>> &leftovers,
                                const QSet<QString> &excluded)
{
    qint64 total = app.size;
    for (const Leftover &item : chosen(leftovers, excluded))
        total += item.size.value_or(0);
    return total;
}

QString UninstallPage::confirmText(const RemovableApp &app, const std::optional<QList<Leftover>> &leftovers,
                                   const QSet<QString> &excluded, bool running)
{
    // The count covers leftovers only, while the size beside it includes the application. Before
    // the leftovers are loaded the text says "0 Reste".
    const QList<Leftover> items = chosen(leftovers, excluded);
    const qsizetype n = items.size();
    QString text = QStringLiteral("Das Programm und ")
                   + (n == 1 ? QStringLiteral("1 Rest") : QStringLiteral("%1 Reste").arg(n)) + QStringLiteral(" (")
                   + byteText(totalSize(app, leftovers, excluded))
                   + QStringLiteral(") werden entfernt.\n\n„Endgültig deinstallieren“ löscht sofort und kann nicht "
                                    "rückgängig gemacht werden. „Nur in den Papierkorb“ ist die vorsichtige Wahl.");
    if (running)
        text += QStringLiteral("\n\n") + app.name + QStringLiteral(" wird vorher beendet.");
    // Only chosen items matter: unticking the last one that needs an administrator drops the
    // password sentence, unless the application is from the App Store.
    const bool admin = std::any_of(items.cbegin(), items.cend(), [](const Leftover &item) { return item.needsAdmin; });
    if (admin || app.fromAppStore)
        text += QStringLiteral("\n\nmacOS fragt nach deinem Admin-Passwort.");
    return text;
}

// The keys must equal the texts in Leftover::place letter for letter; a place without an entry
// gets the plain "doc" symbol.
QString UninstallPage::placeSymbol(const QString &place)
{
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("Einstellungen"), QStringLiteral("slider.horizontal.3")},
        {QStringLiteral("Zwischenspeicher"), QStringLiteral("shippingbox")},
        {QStringLiteral("Programmdaten"), QStringLiteral("folder")},
        {QStringLiteral("Protokolle"), QStringLiteral("doc.text")},
        {QStringLiteral("Startobjekt"), QStringLiteral("power")},
        {QStringLiteral("Systemdienst"), QStringLiteral("power")},
        {QStringLiteral("Hilfsprogramm"), QStringLiteral("wrench.and.screwdriver")},
        {QStringLiteral("Installationsbeleg"), QStringLiteral("doc.text.magnifyingglass")},
        {QStringLiteral("App-Container"), QStringLiteral("archivebox")},
        {QStringLiteral("Gemeinsamer App-Container"), QStringLiteral("archivebox")},
        {QStringLiteral("Fensterzustand"), QStringLiteral("macwindow")},
        {QStringLiteral("Webdaten"), QStringLiteral("globe")},
        {QStringLiteral("Cookies"), QStringLiteral("globe")},
    };
    return symbols.value(place, QStringLiteral("doc"));
}

QString UninstallPage::badge(const Leftover &leftover)
{
    // Tested first, so a container that also needs an administrator shows only the password badge.
    if (leftover.needsAdmin)
        return QStringLiteral("Admin-Passwort");
    if (leftover.isContainer)
        return QStringLiteral("Festplattenvollzugriff");
    return {};
}

QStringList UninstallPage::sortNames() const
{
    return {rawValue(Sort::Size), rawValue(Sort::Name), rawValue(Sort::Used)};
}

// An unknown sort text sorts by size.
QVariantList UninstallPage::shownApps(const QString &search, const QString &sort) const
{
    QVariantList list;
    for (const RemovableApp &app :
         shownApps(AppRemover::shared()->apps(), search, sortFromRawValue(sort).value_or(Sort::Size)))
        list.append(QVariant::fromValue(app));
    return list;
}

// An unknown URL gives an invalid QVariant, which QML sees as undefined.
QVariant UninstallPage::app(const QString &url) const
{
    const auto found = appAt(url);
    return found ? QVariant::fromValue(*found) : QVariant();
}

QString UninstallPage::usedCaption(const QVariant &date) const
{
    // A missing lastUsed arrives as an invalid variant, JavaScript's null as a valid one that is
    // null; both mean no date.
    return usedText(date.isValid() && !date.isNull() ? std::optional<QDateTime>(date.toDateTime()) : std::nullopt);
}

// Returned as double, QML's number type, which is exact for whole bytes up to 2^53. An unknown URL
// gives 0.
double UninstallPage::totalSize(const QString &url, const QStringList &excluded) const
{
    const auto found = appAt(url);
    return found ? double(totalSize(*found, loaded(url), setOf(excluded))) : 0;
}

QString UninstallPage::confirmText(const QString &url, const QStringList &excluded) const
{
    const auto found = appAt(url);
    if (!found)
        return {};
    // Whether the application runs is asked at the time of the call, so the text does not follow a
    // later start or quit.
    return confirmText(*found, loaded(url), setOf(excluded), !AppRemover::shared()->runningInstances(*found).isEmpty());
}

// Empty both when nothing is loaded and when everything is excluded; the result does not tell
// these apart.
QStringList UninstallPage::chosenUrls(const QString &url, const QStringList &excluded) const
{
    QStringList urls;
    for (const Leftover &item : chosen(loaded(url), setOf(excluded)))
        urls.append(item.url);
    return urls;
}

// Returns a QVariant so that "not loaded" stays distinct from an empty list, which means nothing
// starts unticked. A list has the form the other methods take as `excluded`.
QVariant UninstallPage::untickedAtFirst(const QString &url) const
{
    const auto items = loaded(url);
    if (!items)
        return {};
    QStringList urls;
    for (const Leftover &item : *items) {
        if (item.byNameOnly)
            urls.append(item.url);
    }
    return urls;
}

QString UninstallPage::badgeOf(const QVariant &leftover) const
{
    return leftover.canConvert<Leftover>() ? badge(leftover.value<Leftover>()) : QString();
}

QString UninstallPage::shortPath(const QString &path) const { return AppRemover::tildePath(path); }
