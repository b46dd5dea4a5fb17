#include "UpdateChecker.h"

#include "SafeIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

// What the update check reads: version texts, App Store answers, appcasts and softwareupdate's
// list. Pure: no file, no network, any thread.
namespace UpdateChecker {

namespace {

// Position by position, a missing position counting as 0.
bool isNewerNumbers(const QList<qint64> &a, const QList<qint64> &b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a.at(i) : 0;
        const qint64 y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

// An integral JSON number within 64 bits.
std::optional<qint64> integral(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    const qint64 exact = value.toInteger(none);
    if (exact != none)
        return exact;
    const double number = value.toDouble();
    if (number == -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return std::nullopt;
}

AppUpdate updateOf(const InstalledApp &app, const QString &latest, AppUpdate::Source source)
{
    return AppUpdate{app.url, app.name, app.shortVersion, latest, source};
}

} // namespace

QList<qint64> versionNumbers(const QString &version)
{
    QList<qint64> numbers;
    // The run being read: whether there is one, and whether it is still a plain decimal within
    // 64 bits (digits of another script, fractions or an overflow drop it).
    bool inRun = false, plain = true;
    qint64 value = 0;
    const auto endRun = [&] {
        if (inRun && plain)
            numbers.append(value);
        inRun = false;
        plain = true;
        value = 0;
    };
    for (qsizetype i = 0; i < version.size(); ++i) {
        char32_t c = version.at(i).unicode();
        // A lone surrogate counts as no number, as its replacement character would.
        if (QChar::isHighSurrogate(c) && i + 1 < version.size() && version.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), version.at(++i).unicode());
        if (!QChar::isNumber(c)) {
            endRun();
            continue;
        }
        inRun = true;
        const int digit = int(c) - int(U'0');
        if (digit < 0 || digit > 9 || value > (std::numeric_limits<qint64>::max() - digit) / 10)
            plain = false;
        else if (plain)
            value = value * 10 + digit;
    }
    endRun();
    return numbers;
}

bool isNewer(const QString &candidate, const QString &current)
{
    return isNewerNumbers(versionNumbers(candidate), versionNumbers(current));
}

QUrl lookupUrl(const QString &bundleID, const std::optional<QString> &region)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("itunes.apple.com"));
    url.setPath(QStringLiteral("/lookup"));
    QUrlQuery query;
    // Each value is encoded whole: '&', '=', '#' or '+' in an identifier stay inside it.
    const auto encoded = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    query.addQueryItem(QStringLiteral("bundleId"), encoded(bundleID));
    query.addQueryItem(QStringLiteral("entity"), QStringLiteral("macSoftware"));
    query.addQueryItem(QStringLiteral("country"), encoded(region ? region->toLower() : QStringLiteral("de")));
    url.setQuery(query);
    return url;
}

Answer readLookup(const QByteArray &body, const InstalledApp &app)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonValue results = document.object().value(QStringLiteral("results"));
    if (!results.isArray())
        return {};
    // The answer was read; an update needs a list of objects.
    Answer answer{true, std::nullopt};
    const QJsonArray list = results.toArray();
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            return answer;
    }
    for (const QJsonValue &element : list) {
        const QJsonObject result = element.toObject();
        if (result.value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("mac-software")))
            continue;
        const QJsonValue version = result.value(QStringLiteral("version"));
        if (version.isString() && isNewer(version.toString(), app.shortVersion)) {
            const qint64 trackID = integral(result.value(QStringLiteral("trackId"))).value_or(0);
            answer.update = updateOf(app, version.toString(), AppUpdate::Source::appStore(trackID));
        }
        break;
    }
    return answer;
}

Appcast parseAppcast(const QByteArray &body)
{
    Appcast feed;
    // Handed over in pieces: the reader then decodes a piece at a time instead of the whole body
    // at once, which takes twice the time and the body's size again in memory.
    QXmlStreamReader xml;
    xml.setNamespaceProcessing(false);
    constexpr qsizetype piece = 64 * 1024;
    qsizetype fed = 0;
    const auto feedMore = [&] {
        if (fed >= body.size())
            return false;
        const qsizetype size = std::min(piece, body.size() - fed);
        xml.addData(body.mid(fed, size));
        fed += size;
        return true;
    };
    feedMore();
    std::optional<AppcastItem> current;
    QString text;
    // Character data counts only at the end of a version or channel element, and only what came
    // after its last child: text elsewhere is never gathered. One flag per open element.
    QList<bool> open;
    const auto isVersionElement = [](QStringView name) {
        return name == QLatin1String("sparkle:shortVersionString") || name == QLatin1String("sparkle:version")
               || name == QLatin1String("sparkle:channel");
    };
    const auto attribute = [](const QXmlStreamAttributes &attributes, QLatin1String name) -> std::optional<QString> {
        for (const QXmlStreamAttribute &a : attributes) {
            if (a.qualifiedName() == name)
                return a.value().toString();
        }
        return std::nullopt;
    };
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Invalid:
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feedMore())
                break;
            return feed;
        case QXmlStreamReader::EndDocument:
            return feed;
        case QXmlStreamReader::StartElement: {
            feed.rootRead = true;
            // Deeper nesting is an error, as for the platform's reader: a feed of nothing but
            // start tags would otherwise cost the reader's stack many times the body's size.
            if (open.size() >= maxAppcastDepth)
                return feed;
            text.clear();
            const QStringView name = xml.qualifiedName();
            open.append(isVersionElement(name));
            if (name == QLatin1String("item")) {
                current = AppcastItem{};
            } else if (name == QLatin1String("enclosure") && current) {
                const QXmlStreamAttributes attributes = xml.attributes();
                if (!current->shortVersion)
                    current->shortVersion = attribute(attributes, QLatin1String("sparkle:shortVersionString"));
                if (!current->build)
                    current->build = attribute(attributes, QLatin1String("sparkle:version"));
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (current && !open.isEmpty() && open.last())
                text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.qualifiedName();
            if (current && !open.isEmpty() && open.last()) {
                const QString value = text.trimmed();
                if (!value.isEmpty()) {
                    if (name == QLatin1String("sparkle:shortVersionString"))
                        current->shortVersion = value;
                    else if (name == QLatin1String("sparkle:version"))
                        current->build = value;
                    else if (name == QLatin1String("sparkle:channel"))
                        current->channel = value;
                }
            }
            if (name == QLatin1String("item") && current) {
                feed.items.append(std::move(*current));
                current.reset();
            }
            text.clear();
            if (!open.isEmpty())
                open.removeLast();
            break;
        }
        default:
            break;
        }
    }
}

Answer readFeed(const QByteArray &body, const InstalledApp &app)
{
    const Appcast feed = parseAppcast(body);
    Answer answer{feed.rootRead, std::nullopt};
    const AppcastItem *best = nullptr;
    QList<qint64> bestKey; // the best item's version numbers, read once
    for (const AppcastItem &item : feed.items) {
        if (item.channel)
            continue;
        const QList<qint64> key = versionNumbers(item.shortVersion.value_or(item.build.value_or(QStringLiteral("0"))));
        if (!best || isNewerNumbers(key, bestKey)) {
            best = &item;
            bestKey = key;
        }
    }
    if (!best)
        return answer;
    if (best->shortVersion) {
        if (isNewer(*best->shortVersion, app.shortVersion))
            answer.update = updateOf(app, *best->shortVersion, AppUpdate::Source::developer());
    } else if (best->build) {
        if (isNewer(*best->build, app.build))
            answer.update = updateOf(app, *best->build, AppUpdate::Source::developer());
    }
    return answer;
}

std::pair<QList<SystemUpdate>, bool> readSoftwareUpdate(int status, const QString &output)
{
    if (status != 0 && !output.contains(QLatin1String("No new software")))
        return {{}, false};
    const auto trimSpaces = [](QStringView text) {
        qsizetype start = 0, end = text.size();
        while (start < end && (text[start] == u' ' || text[start] == u'\t'))
            ++start;
        while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
            --end;
        return text.mid(start, end - start).toString();
    };
    QList<SystemUpdate> updates;
    for (const QStringView line : QStringView(output).split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = trimSpaces(line);
        if (!trimmed.startsWith(QLatin1String("Title:")))
            continue;
        QStringList parts;
        for (const QStringView part : QStringView(trimmed).split(u',', Qt::SkipEmptyParts))
            parts.append(trimSpaces(part));
        QString title = safeAt(parts, 0).value_or(QString());
        title.remove(QStringLiteral("Title: "));
        std::optional<QString> version;
        bool restart = false;
        for (const QString &part : parts) {
            if (!version && part.startsWith(QLatin1String("Version:")))
                version = QString(part).remove(QStringLiteral("Version: "));
            if (part.contains(QLatin1String("Action: restart")))
                restart = true;
        }
        if (version && !title.contains(*version))
            title += QLatin1Char(' ') + *version;
        updates.append(SystemUpdate{title, restart});
    }
    return {updates, true};
}

} // namespace UpdateChecker
