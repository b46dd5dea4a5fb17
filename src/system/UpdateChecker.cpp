#include "UpdateChecker.h"

#include "Locale.h"
#include "PropertyList.h"
#include "Shell.h"
#include "SystemLog.h"
#include "UrlSession.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <cerrno>
#include <fcntl.h>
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
