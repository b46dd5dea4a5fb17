#include "UpdateChecker.h"

#include "Locale.h"
#include "PropertyList.h"
#include "Shell.h"
#include "SystemLog.h"
#include "UrlSession.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <QtConcurrent>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateChecker {

namespace {

// An Info.plist is a few kilobytes; anything this large is not one.
constexpr qint64 maxInfoPlistBytes = 4 * 1024 * 1024;

// The bytes of a regular file, read without waiting on a FIFO or a device; absent otherwise.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        qCWarning(lcSystem) << "cannot open" << path << ::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        qCWarning(lcSystem) << path << "is no regular file";
    } else if (info.st_size > limit) {
        qCWarning(lcSystem) << path << "is larger than" << limit << "bytes";
    } else {
        QByteArray read;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                qCWarning(lcSystem) << "cannot read" << path << ::strerror(errno);
                read.clear();
                break;
            }
            if (got == 0) {
                bytes = std::move(read);
                break;
            }
            if (read.size() + got > limit) {
                qCWarning(lcSystem) << path << "grew past" << limit << "bytes";
                break;
            }
            read.append(buffer, got);
        }
    }
    ::close(fd);
    return bytes;
}

// The scheme as written, before the first colon.
QString writtenScheme(const QString &address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : address.left(colon);
}

std::optional<qint64> plainDecimal(const QList<char32_t> &run)
{
    qint64 value = 0;
    for (const char32_t c : run) {
        if (c < U'0' || c > U'9')
            return std::nullopt;
        const int digit = int(c - U'0');
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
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

std::optional<InstalledApp> installedApp(const QString &bundle)
{
    const QString plistPath = bundle + QStringLiteral("/Contents/Info.plist");
    const std::optional<QByteArray> bytes = readRegularFile(plistPath, maxInfoPlistBytes);
    if (!bytes)
        return std::nullopt;
    const PropertyList::Parsed parsed = PropertyList::parse(*bytes);
    if (!parsed.ok() || parsed.value.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcSystem) << "cannot read" << plistPath << parsed.error;
        return std::nullopt;
    }
    const std::optional<QString> identifier = PropertyList::string(parsed.value, QStringLiteral("CFBundleIdentifier"));
    if (!identifier)
        return std::nullopt;
    InstalledApp app;
    app.url = bundle;
    app.name = QFileInfo(bundle).completeBaseName();
    app.bundleID = *identifier;
    app.shortVersion =
        PropertyList::string(parsed.value, QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("0"));
    app.build = PropertyList::string(parsed.value, QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("0"));
    app.fromAppStore = QFileInfo::exists(bundle + QStringLiteral("/Contents/_MASReceipt/receipt"));
    if (const auto feed = PropertyList::string(parsed.value, QStringLiteral("SUFeedURL"))) {
        const QUrl url(*feed, QUrl::StrictMode);
        // Unencrypted feeds are never fetched; the scheme counts as written.
        if (url.isValid() && writtenScheme(*feed) == QLatin1String("https"))
            app.feedURL = url;
    }
    return app;
}

QList<InstalledApp> installedApps(const QStringList &bundles)
{
    QList<InstalledApp> apps;
    for (const QString &bundle : bundles) {
        if (auto app = installedApp(bundle))
            apps.append(std::move(*app));
    }
    return apps;
}

QList<qint64> versionNumbers(const QString &version)
{
    QList<qint64> numbers;
    QList<char32_t> run;
    const auto endRun = [&] {
        if (run.isEmpty())
            return;
        if (const auto value = plainDecimal(run))
            numbers.append(*value);
        run.clear();
    };
    for (const char32_t c : version.toUcs4()) {
        if (QChar::isNumber(c))
            run.append(c);
        else
            endRun();
    }
    endRun();
    return numbers;
}

bool isNewer(const QString &candidate, const QString &current)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a.at(i) : 0;
        const qint64 y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x > y;
    }
    return false;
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
    QXmlStreamReader xml(body);
    xml.setNamespaceProcessing(false);
    std::optional<AppcastItem> current;
    QString text;
    const auto attribute = [](const QXmlStreamAttributes &attributes, QLatin1String name) -> std::optional<QString> {
        for (const QXmlStreamAttribute &a : attributes) {
            if (a.qualifiedName() == name)
                return a.value().toString();
        }
        return std::nullopt;
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            feed.rootRead = true;
            text.clear();
            const auto name = xml.qualifiedName();
            if (name == QLatin1String("item")) {
                current = AppcastItem{};
            } else if (name == QLatin1String("enclosure") && current) {
                if (!current->shortVersion)
                    current->shortVersion = attribute(xml.attributes(), QLatin1String("sparkle:shortVersionString"));
                if (!current->build)
                    current->build = attribute(xml.attributes(), QLatin1String("sparkle:version"));
            }
            break;
        }
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QString value = text.trimmed();
            const auto name = xml.qualifiedName();
            if (current && !value.isEmpty()) {
                if (name == QLatin1String("sparkle:shortVersionString"))
                    current->shortVersion = value;
                else if (name == QLatin1String("sparkle:version"))
                    current->build = value;
                else if (name == QLatin1String("sparkle:channel"))
                    current->channel = value;
            }
            if (name == QLatin1String("item") && current) {
                feed.items.append(*current);
                current.reset();
            }
            text.clear();
            break;
        }
        default:
            break;
        }
    }
    return feed;
}

Answer readFeed(const QByteArray &body, const InstalledApp &app)
{
    const Appcast feed = parseAppcast(body);
    Answer answer{feed.rootRead, std::nullopt};
    const AppcastItem *best = nullptr;
    QString bestKey;
    for (const AppcastItem &item : feed.items) {
        if (item.channel)
            continue;
        const QString key = item.shortVersion.value_or(item.build.value_or(QStringLiteral("0")));
        if (!best || isNewer(key, bestKey)) {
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

QCoro::Task<Answer> checkAppStore(InstalledApp app)
{
    const QUrl url = lookupUrl(app.bundleID, Locale::region());
    if (!url.isValid())
        co_return Answer{};
    const UrlSession::Response response = co_await UrlSession::get(url);
    if (!response.ok()) {
        qCWarning(lcSystem) << "App Store lookup of" << app.bundleID << "failed:" << response.error;
        co_return Answer{};
    }
    auto work = QtConcurrent::run(&readLookup, response.body, app);
    co_return co_await work;
}

QCoro::Task<Answer> checkFeed(InstalledApp app)
{
    if (!app.feedURL)
        co_return Answer{};
    const UrlSession::Response response = co_await UrlSession::get(*app.feedURL);
    if (!response.ok()) {
        qCWarning(lcSystem) << "feed of" << app.bundleID << "failed:" << response.error;
        co_return Answer{};
    }
    auto work = QtConcurrent::run(&readFeed, response.body, app);
    co_return co_await work;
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
        QString title = parts.value(0);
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

QCoro::Task<std::pair<QList<SystemUpdate>, bool>> systemUpdates()
{
    const QString tool = QStringLiteral("/usr/sbin/softwareupdate");
    const QStringList arguments{QStringLiteral("--list")};
    auto running = Shell::run(tool, arguments, softwareUpdateTimeLimit);
    const Shell::Result result = co_await running;
    if (result.status != 0)
        qCWarning(lcSystem) << "softwareupdate --list ended with" << result.status << result.err.right(500);
    auto work = QtConcurrent::run(&readSoftwareUpdate, result.status, result.out + result.err);
    co_return co_await work;
}

} // namespace UpdateChecker
