/*
 * Collects the version facts of installed bundles and queries three sources for newer versions:
 * the App Store, a developer's feed and the softwareupdate tool. Each query is awaited without
 * blocking, then its raw reply goes to a reader function on a worker, so parsing stays off the
 * calling thread. The facts gathered from a bundle steer the later checks: its identifier forms
 * the App Store address, and its feed address, if accepted, is what the feed check fetches. A
 * failed request ends as a default Answer, which is not counted as answered.
 */
#include "UpdateChecker.h"

#include "Bundle.h"
#include "CodeCheck.h"
#include "Locale.h"
#include "PropertyList.h"
#include "Shell.h"
#include "SystemLog.h"
#include "UrlSession.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace UpdateChecker {

namespace {

// The scheme as written, before the first colon.
QString writtenScheme(const QString &address)
{
    // QUrl lowercases the scheme it parses, so only the text itself tells "HTTPS" from "https".
    // Without a colon the result is empty and matches neither.
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : address.left(colon);
}

} // namespace

std::optional<InstalledApp> installedApp(const QString &bundle, const std::function<Signer(const QString &)> &signerOf)
{
    const PropertyList::Parsed parsed = Bundle::readInfo(bundle);
    // A property list can parse well and still have an array or a string at its root; only a
    // dictionary holds the keys read below.
    if (!parsed.ok() || parsed.value.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcSystem).noquote() << "cannot read the Info.plist of" << bundle << parsed.error;
        return std::nullopt;
    }
    const std::optional<QString> identifier = PropertyList::string(parsed.value, QStringLiteral("CFBundleIdentifier"));
    if (!identifier)
        return std::nullopt;
    InstalledApp app;
    app.url = bundle;
    // Only the last suffix goes: "Tool 2.1.app" gives "Tool 2.1".
    app.name = QFileInfo(bundle).completeBaseName();
    app.bundleID = *identifier;
    // A missing version becomes "0", which any version with a number above 0 beats.
    app.shortVersion =
        PropertyList::string(parsed.value, QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("0"));
    app.build = PropertyList::string(parsed.value, QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("0"));
    // Any program can write a receipt file; the App Store's own come signed by Apple or a developer.
    app.fromAppStore =
        QFileInfo::exists(bundle + QStringLiteral("/Contents/_MASReceipt/receipt")) && signerOf(bundle).isTrusted();
    if (const auto feed = PropertyList::string(parsed.value, QStringLiteral("SUFeedURL"))) {
        // Strict mode rejects a malformed address instead of repairing it. A refused feed leaves
        // feedURL empty but keeps the application in the list.
        const QUrl url(*feed, QUrl::StrictMode);
        // Unencrypted feeds are never fetched; the scheme counts as written.
        if (url.isValid() && writtenScheme(*feed) == QLatin1String("https"))
            app.feedURL = url;
    }
    return app;
}

QList<InstalledApp> installedApps(const QStringList &bundles, const std::function<Signer(const QString &)> &signerOf)
{
    QList<InstalledApp> apps;
    for (const QString &bundle : bundles) {
        if (auto app = installedApp(bundle, signerOf))
            apps.append(std::move(*app));
    }
    return apps;
}

QCoro::Task<Answer> checkAppStore(InstalledApp app)
{
    const QUrl url = lookupUrl(app.bundleID, Locale::region());
    // No request is made without a valid address; the application stays unanswered.
    if (!url.isValid())
        co_return Answer{};
    const UrlSession::Response response = co_await UrlSession::get(url);
    if (!response.ok()) {
        qCWarning(lcSystem) << "App Store lookup of" << app.bundleID << "failed:" << response.error;
        co_return Answer{};
    }
    // The run copies the body and the application into its task, so the reader does not depend on
    // this coroutine's variables.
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

QCoro::Task<std::pair<QList<SystemUpdate>, bool>> systemUpdates()
{
    const QString tool = QStringLiteral("/usr/sbin/softwareupdate");
    const QStringList arguments{QStringLiteral("--list")};
    auto running = Shell::run(tool, arguments, softwareUpdateTimeLimit);
    const Shell::Result result = co_await running;
    // A failure is only logged here: the status goes on to the reader, which decides whether the
    // query worked. The log keeps the last 500 characters of the error text.
    if (result.status != 0)
        qCWarning(lcSystem) << "softwareupdate --list ended with" << result.status << result.err.right(500);
    // Both streams are joined, standard output first, so the reader sees a line whichever stream
    // carried it.
    auto work = QtConcurrent::run(&readSoftwareUpdate, result.status, result.out + result.err);
    co_return co_await work;
}

} // namespace UpdateChecker
