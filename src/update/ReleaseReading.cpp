#include "SelfUpdater.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// What GitHub's answer for the latest release offers: apart from the service, so that it is read
// over any bytes by the fuzzer as well.

namespace {

// The scheme as written, before the first colon: "HTTPS://" is not https.
bool writtenHttps(const QString &address) { return address.startsWith(QLatin1String("https:")); }

std::optional<QUrl> httpsAddress(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !writtenHttps(text))
        return std::nullopt;
    return url;
}

} // namespace

QString SelfUpdater::versionOfTag(const QString &tag)
{
    const auto trimmed = [](QChar c) { return c == u'v' || c == u'V' || c == u' '; };
    qsizetype start = 0, end = tag.size();
    while (start < end && trimmed(tag.at(start)))
        ++start;
    while (end > start && trimmed(tag.at(end - 1)))
        --end;
    return tag.mid(start, end - start);
}

std::optional<ClearnookRelease> SelfUpdater::readRelease(int status, const QByteArray &body)
{
    if (status != 200)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject answer = document.object();
    const QJsonValue tag = answer.value(QStringLiteral("tag_name"));
    // The page is opened from the alert: only an https page, as written, is one.
    const std::optional<QUrl> page = httpsAddress(answer.value(QStringLiteral("html_url")));
    const QJsonValue assets = answer.value(QStringLiteral("assets"));
    if (!tag.isString() || !page || !assets.isArray())
        return std::nullopt;
    const QJsonArray list = assets.toArray();
    for (const QJsonValue &asset : list) {
        if (!asset.isObject())
            return std::nullopt;
    }
    std::optional<QJsonObject> chosen;
    for (const QJsonValue &asset : list) {
        const QJsonValue name = asset.toObject().value(QStringLiteral("name"));
        if (name.isString() && name.toString().toLower().endsWith(QLatin1String(".zip"))) {
            chosen = asset.toObject();
            break;
        }
    }
    if (!chosen)
        return std::nullopt;
    const std::optional<QUrl> download = httpsAddress(chosen->value(QStringLiteral("browser_download_url")));
    if (!download)
        return std::nullopt;
    const QJsonValue notes = answer.value(QStringLiteral("body"));
    return ClearnookRelease{versionOfTag(tag.toString()), notes.isString() ? notes.toString() : QString(), *download,
                            *page};
}
