#include "SelfUpdater.h"

#include "Bundle.h"
#include "Defaults.h"
#include "Edition.h"
#include "PropertyList.h"
#include "UpdateChecker.h"
#include "UpdateLog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <chrono>
#include <cmath>

namespace {

// GitHub's REST interface.
const QString apiBase = QStringLiteral("https://api.github.com");
constexpr std::chrono::milliseconds checkDeadline{20000};

const QString unreachable =
    QStringLiteral("GitHub war gerade nicht erreichbar, oder es gibt dort noch keine Version zum Herunterladen.");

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

QCoro::Task<UrlSession::Response> githubGet(QUrl url)
{
    const QList<std::pair<QByteArray, QByteArray>> headers{{"Accept", "application/vnd.github+json"},
                                                           {"User-Agent", "Clearnook-Updater"}};
    auto request = UrlSession::get(url, headers, checkDeadline);
    co_return co_await request;
}

} // namespace

SelfUpdater::SelfUpdater(QObject *parent)
    : SelfUpdater(Bundle::main().value_or(BundleInfo{}).info, Edition::isAppStore, parent)
{}

SelfUpdater::SelfUpdater(const QVariantMap &bundleInfo, bool appStore, QObject *parent)
    : QObject(parent),
      now([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }),
      fetch(&githubGet),
      m_repository(PropertyList::string(bundleInfo, QStringLiteral("ClearnookUpdateRepo"))),
      m_currentVersion(PropertyList::string(bundleInfo, QStringLiteral("CFBundleShortVersionString"))
                           .value_or(QStringLiteral("1.0"))),
      m_appStore(appStore)
{}

bool SelfUpdater::isConfigured() const
{
    return !m_appStore && m_repository && m_repository->contains(QLatin1Char('/'));
}

Defaults &SelfUpdater::settings() const { return defaults ? *defaults : *Defaults::shared(); }

QVariant SelfUpdater::availableValue() const { return m_available ? QVariant::fromValue(*m_available) : QVariant(); }

void SelfUpdater::setAvailable(ClearnookRelease release)
{
    if (m_available == release)
        return;
    m_available = std::move(release);
    emit availableChanged();
}

void SelfUpdater::checkFromMenu()
{
    // The task is not kept: its outcome shows through the published state.
    [](QPointer<SelfUpdater> self) -> QCoro::Task<> {
        if (self)
            co_await self->check(true);
    }(this);
}

QCoro::Task<> SelfUpdater::checkOnLaunch()
{
    if (!isConfigured())
        co_return;
    double last = settings().value(lastCheckKey, 0.0).toDouble();
    const double current = now();
    // A time that cannot be right (not a number, endless, in the future) would stop the checks for
    // good; it counts as never.
    if (!std::isfinite(last) || last > current)
        last = 0;
    if (current - last > 86400)
        co_await check(false);
}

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

QCoro::Task<> SelfUpdater::check(bool manual)
{
    if (!isConfigured()) {
        if (manual)
            m_message.set(QStringLiteral("Für Clearnook ist noch kein GitHub-Projekt für Updates eingetragen."));
        co_return;
    }
    QPointer<SelfUpdater> self(this);
    m_isChecking.set(true);
    // Before the request: a check that fails still starts the day's interval anew.
    settings().setValue(lastCheckKey, now());
    const QUrl url(apiBase + QStringLiteral("/repos/") + *m_repository + QStringLiteral("/releases/latest"),
                   QUrl::StrictMode);
    if (!url.isValid()) {
        m_isChecking.set(false);
        co_return;
    }
    const UrlSession::Response response = co_await fetch(url);
    if (!self)
        co_return;
    const std::optional<ClearnookRelease> release =
        response.ok() ? readRelease(response.status, response.body) : std::nullopt;
    if (!release) {
        qCWarning(lcUpdate) << "release check of" << *m_repository << "failed: error" << response.error << "status"
                            << response.status;
        if (manual)
            m_message.set(unreachable);
        m_isChecking.set(false);
        co_return;
    }
    if (!UpdateChecker::isNewer(release->version, m_currentVersion)) {
        if (manual)
            m_message.set(QStringLiteral("Du hast die neueste Version (") + m_currentVersion + QStringLiteral(")."));
        m_isChecking.set(false);
        co_return;
    }
    if (!manual && settings().value(skippedKey).toString() == release->version
        && settings().value(skippedKey).typeId() == QMetaType::QString) {
        m_isChecking.set(false);
        co_return;
    }
    setAvailable(*release);
    m_showPrompt.set(true);
    m_isChecking.set(false);
}

void SelfUpdater::skip()
{
    if (m_available)
        settings().setValue(skippedKey, m_available->version);
    m_showPrompt.set(false);
}
