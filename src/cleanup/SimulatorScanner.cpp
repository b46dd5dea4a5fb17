#include "FileScanner.h"

#include "AppIdentity.h"
#include "Shell.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtConcurrent>

#include <sys/stat.h>

namespace FileScanner {

namespace {

std::optional<QJsonObject> objectOf(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The folder that holds a device's data folder.
QString parentFolder(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Whether a folder lies where its path says, reached without a link; a missing one does.
bool reachedWithoutLink(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return info.canonicalFilePath() == path;
}

bool isRealFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool isPlainSimulatorID(const QString &id)
{
    // What the tool prints: a device's or runtime's UUID, or a runtime's reverse-DNS identifier.
    // Nothing else, so no keyword, option or path ever reaches it, nor a path made of it.
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    static const QRegularExpression reverseDns(QStringLiteral("\\A[A-Za-z0-9]+(\\.[A-Za-z0-9][A-Za-z0-9-]*)+\\z"));
    return uuid.match(id).hasMatch() || reverseDns.match(id).hasMatch();
}

QCoro::Task<std::optional<ToolRun>> runSimulatorTool(QStringList words, double timeout)
{
    // xcrun runs the tool from this Xcode's developer folder: only Apple's own, whole, is used,
    // found afresh before each run and off the main thread, as its signature is read.
    auto finding = QtConcurrent::run([] { return AppIdentity::application(QStringLiteral("com.apple.dt.Xcode")); });
    const std::optional<QString> xcode = co_await finding;
    if (!xcode)
        co_return std::nullopt;
    QStringList arguments = {QStringLiteral("DEVELOPER_DIR=") + *xcode + QStringLiteral("/Contents/Developer"),
                             QStringLiteral("/usr/bin/xcrun"), QStringLiteral("simctl")};
    arguments += words;
    auto running = Shell::run(QStringLiteral("/usr/bin/env"), arguments, timeout);
    const Shell::Result result = co_await running;
    co_return ToolRun{result.status, result.out.toUtf8()};
}

QCoro::Task<QList<FileItem>> simulatorRuntimes()
{
    const QStringList words = {QStringLiteral("runtime"), QStringLiteral("list"), QStringLiteral("-j")};
    auto running = runSimulatorTool(words, simulatorListTimeLimit);
    const auto run = co_await running;
    if (!run || run->status != 0)
        co_return QList<FileItem>{};
    co_return runtimeItems(run->out);
}

QCoro::Task<QList<FileItem>> unusableSimulatorDevices()
{
    const QStringList words = {QStringLiteral("list"), QStringLiteral("devices"), QStringLiteral("-j")};
    auto running = runSimulatorTool(words, simulatorListTimeLimit);
    const auto run = co_await running;
    if (!run || run->status != 0)
        co_return QList<FileItem>{};
    co_return unusableDeviceItems(run->out, home() + QStringLiteral("/Library/Developer/CoreSimulator/Devices"));
}

QList<FileItem> runtimeItems(const QByteArray &json)
{
    const auto runtimes = objectOf(json);
    if (!runtimes)
        return {};
    // One member of another shape voids the whole answer.
    for (auto member = runtimes->begin(); member != runtimes->end(); ++member) {
        if (!member.value().isObject())
            return {};
    }
    QList<FileItem> items;
    for (auto member = runtimes->begin(); member != runtimes->end(); ++member) {
        const QString key = member.key();
        const QJsonObject runtime = member.value().toObject();
        const QJsonValue deletable = runtime.value(QLatin1String("deletable"));
        if (deletable.isBool() && !deletable.toBool())
            continue;
        // toInteger gives 0 for a fraction or a number beyond 64 bits: never a wrapped figure.
        const QJsonValue sizeBytes = runtime.value(QLatin1String("sizeBytes"));
        const qint64 size = sizeBytes.isDouble() ? sizeBytes.toInteger(0) : 0;
        if (size <= 0 || !isPlainSimulatorID(key))
            continue;
        QString shortName = QStringLiteral("Simulator");
        const QJsonValue identifier = runtime.value(QLatin1String("runtimeIdentifier"));
        if (identifier.isString()) {
            const QStringList pieces = identifier.toString().split(QLatin1Char('.'), Qt::SkipEmptyParts);
            shortName = pieces.isEmpty() ? QString() : pieces.last();
            shortName.replace(QLatin1Char('-'), QLatin1Char(' '));
        }
        FileItem item;
        item.url = QStringLiteral("/Library/Developer/CoreSimulator/Volumes/") + key;
        item.name = QStringLiteral("Simulator ") + shortName;
        item.location = QStringLiteral("Xcode-Simulatoren");
        item.size = size;
        item.note = QStringLiteral("Xcode lädt ihn bei Bedarf neu herunter (mehrere GB).");
        item.simRuntimeID = key;
        items.append(std::move(item));
    }
    sortLargestFirst(items);
    return items;
}

QList<FileItem> unusableDeviceItems(const QByteArray &json, const QString &devicesFolder)
{
    const auto answer = objectOf(json);
    if (!answer || !answer->value(QLatin1String("devices")).isObject())
        return {};
    const QJsonObject byRuntime = answer->value(QLatin1String("devices")).toObject();
    for (auto member = byRuntime.begin(); member != byRuntime.end(); ++member) {
        if (!member.value().isArray())
            return {};
        const QJsonArray devices = member.value().toArray();
        if (!std::all_of(devices.begin(), devices.end(), [](const QJsonValue &device) { return device.isObject(); }))
            return {};
    }
    QList<FileItem> items;
    for (auto member = byRuntime.begin(); member != byRuntime.end(); ++member) {
        for (const QJsonValue &value : member.value().toArray()) {
            const QJsonObject device = value.toObject();
            const QJsonValue available = device.value(QLatin1String("isAvailable"));
            if (!available.isBool() || available.toBool())
                continue;
            const QJsonValue udidValue = device.value(QLatin1String("udid"));
            if (!udidValue.isString() || !isPlainSimulatorID(udidValue.toString()))
                continue;
            const QString udid = udidValue.toString();
            const QJsonValue dataPath = device.value(QLatin1String("dataPath"));
            const QString folder =
                dataPath.isString() ? parentFolder(dataPath.toString()) : devicesFolder + QLatin1Char('/') + udid;
            // The row says what the tool deletes: the device's own folder, never one the answer names
            // elsewhere. Measured through a link, it would show another folder's size.
            if (folder != devicesFolder + QLatin1Char('/') + udid || !reachedWithoutLink(folder))
                continue;
            // A folder named by the id is a folder, not a link; a missing one is no device to offer.
            if (!dataPath.isString() && !isRealFolder(folder))
                continue;
            const QJsonValue name = device.value(QLatin1String("name"));
            FileItem item;
            item.url = folder;
            item.name = name.isString() ? name.toString() : QStringLiteral("Simulator-Gerät");
            item.location = QStringLiteral("Xcode-Simulatorgeräte (nicht mehr nutzbar)");
            item.size = folderSize(folder).value_or(0);
            item.note = QStringLiteral(
                "Xcode kann dieses Gerät nicht mehr starten, weil sein Simulator fehlt. Löschen ist gefahrlos.");
            item.simDeviceID = udid;
            items.append(std::move(item));
        }
    }
    sortLargestFirst(items);
    return items;
}

} // namespace FileScanner
