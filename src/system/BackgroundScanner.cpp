#include "BackgroundScanner.h"

#include "FileWalk.h"
#include "PropertyList.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QString LaunchItem::rawValue(Scope scope)
{
    switch (scope) {
    case Scope::User:
        return QStringLiteral("Nur für dich");
    case Scope::AllUsers:
        return QStringLiteral("Für alle Benutzer");
    case Scope::Daemon:
        return QStringLiteral("Systemdienst");
    }
    return {};
}

std::optional<LaunchItem::Scope> LaunchItem::scopeFromRawValue(const QString &text)
{
    for (Scope scope : {Scope::User, Scope::AllUsers, Scope::Daemon}) {
        if (rawValue(scope) == text)
            return scope;
    }
    return std::nullopt;
}

namespace BackgroundScanner {

namespace {

// A property list bigger than this is no launch job; it is not read.
constexpr qint64 maximumPlistBytes = 1024 * 1024;

// The names of a folder's entries, in byte order; non-UTF-8 names left out.
std::vector<std::string> entryNames(const QString &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !FileWalk::isValidName(name))
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

bool isShortCluster(const QString &argument)
{
    return argument.size() >= 2 && argument.at(0) == QLatin1Char('-') && argument.at(1) != QLatin1Char('-');
}

// Whether `argument` makes `interpreter` run code given on the command line.
bool isInlineCodeOption(const QString &interpreter, const QString &argument)
{
    if (interpreter == QLatin1String("sh") || interpreter == QLatin1String("bash")
        || interpreter == QLatin1String("zsh"))
        return isShortCluster(argument) && argument.contains(QLatin1Char('c'));
    if (interpreter == QLatin1String("python") || interpreter == QLatin1String("python3"))
        return isShortCluster(argument) && argument.endsWith(QLatin1Char('c'));
    if (interpreter == QLatin1String("perl"))
        return isShortCluster(argument) && (argument.contains(QLatin1Char('e')) || argument.contains(QLatin1Char('E')));
    if (interpreter == QLatin1String("ruby"))
        return isShortCluster(argument) && argument.contains(QLatin1Char('e'));
    if (interpreter == QLatin1String("node"))
        return argument == QLatin1String("-e") || argument == QLatin1String("-p") || argument == QLatin1String("--eval")
               || argument == QLatin1String("--print") || argument.startsWith(QLatin1String("--eval="))
               || argument.startsWith(QLatin1String("--print="));
    if (interpreter == QLatin1String("osascript"))
        return argument == QLatin1String("-e");
    return false;
}

bool isInterpreter(const QString &name)
{
    static const QSet<QString> names{QStringLiteral("sh"),     QStringLiteral("bash"),      QStringLiteral("zsh"),
                                     QStringLiteral("python"), QStringLiteral("python3"),   QStringLiteral("perl"),
                                     QStringLiteral("ruby"),   QStringLiteral("osascript"), QStringLiteral("node")};
    return names.contains(name);
}

bool isExecutableFile(const QString &path)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    return ::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

} // namespace

std::optional<QByteArray> readSmallRegularFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // Devices are not even opened; what turns into one before the open is caught by fstat().
    struct stat before {};
    if (::stat(encoded.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maximumPlistBytes) {
        QByteArray buffer(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            filled += got;
            if (got == 0 || filled == buffer.size())
                break;
        }
        // It grew while read: over the limit, or changing under us.
        if (filled <= maximumPlistBytes && filled <= info.st_size) {
            buffer.truncate(filled);
            bytes = std::move(buffer);
        }
    }
    ::close(fd);
    return bytes;
}

QList<Folder> folders()
{
    return {
        {QDir::homePath() + QStringLiteral("/Library/LaunchAgents"), LaunchItem::Scope::User},
        {QStringLiteral("/Library/LaunchAgents"), LaunchItem::Scope::AllUsers},
        {QStringLiteral("/Library/LaunchDaemons"), LaunchItem::Scope::Daemon},
    };
}

QList<LaunchItem> launchItems() { return launchItems(folders()); }

QList<LaunchItem> launchItems(const QList<Folder> &folders)
{
    QList<LaunchItem> items;
    for (const Folder &folder : folders) {
        for (const std::string &name : entryNames(folder.path)) {
            const QString fileName = QString::fromStdString(name);
            if (extensionOf(fileName) != QLatin1String("plist"))
                continue;
            const QString path = folder.path + QLatin1Char('/') + fileName;
            const auto bytes = readSmallRegularFile(path);
            if (!bytes)
                continue;
            const PropertyList::Parsed parsed = PropertyList::parse(*bytes);
            if (!parsed.ok() || parsed.value.typeId() != QMetaType::QVariantMap)
                continue;
            items.append(launchItem(path, folder.scope, parsed.value.toMap()));
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const LaunchItem &a, const LaunchItem &b) { return namesBefore(a.ownerName, b.ownerName); });
    return items;
}

LaunchItem launchItem(const QString &plistPath, LaunchItem::Scope scope, const QVariantMap &plist,
                      const std::function<Signer(const QString &)> &signerOf)
{
    LaunchItem item;
    item.plist = plistPath;
    item.scope = scope;
    item.label =
        PropertyList::string(plist, QStringLiteral("Label")).value_or(withoutExtension(lastComponent(plistPath)));

    QStringList arguments;
    if (const auto list = PropertyList::array(plist, QStringLiteral("ProgramArguments"))) {
        for (const QVariant &argument : *list) {
            if (argument.typeId() != QMetaType::QString) {
                arguments.clear();
                break;
            }
            arguments.append(argument.toString());
        }
    }
    const Program found = program(PropertyList::string(plist, QStringLiteral("Program")), arguments);
    item.program = found.path;
    item.isScript = found.isScript;

    const QVariant keepAlive = plist.value(QStringLiteral("KeepAlive"));
    item.keepAlive =
        keepAlive.typeId() == QMetaType::Bool ? keepAlive.toBool() : keepAlive.typeId() == QMetaType::QVariantMap;

    if (!item.program || !item.program->startsWith(QLatin1Char('/')))
        item.signer = Signer::Kind::Missing;
    else if (item.isScript)
        item.signer = QFileInfo::exists(*item.program) ? Signer::Kind::Unsigned : Signer::Kind::Missing;
    else
        item.signer = signerOf(appBundle(*item.program).value_or(*item.program));

    item.runsAtLogin = PropertyList::boolean(plist, QStringLiteral("RunAtLoad")).value_or(false);
    item.disabled = PropertyList::boolean(plist, QStringLiteral("Disabled")).value_or(false);
    item.ownerName = ownerName(item.label, item.program, item.signer);
    return item;
}

Program program(const std::optional<QString> &programKey, const QStringList &arguments, const QStringList &searchPath)
{
    Program found;
    if (programKey)
        found.path = *programKey;
    else if (!arguments.isEmpty())
        found.path = arguments.first();
    if (!found.path)
        return found;

    const QString interpreter = lastComponent(*found.path);
    if (isInterpreter(interpreter)) {
        found.isScript = true;
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            // Code given inline: no file to read, the interpreter itself is what runs.
            if (isInlineCodeOption(interpreter, arguments.at(i)))
                break;
            if (arguments.at(i).startsWith(QLatin1Char('/'))) {
                found.path = arguments.at(i);
                break;
            }
        }
    }

    if (!found.path->contains(QLatin1Char('/'))) {
        for (const QString &folder : searchPath) {
            const QString candidate = folder + QLatin1Char('/') + *found.path;
            if (isExecutableFile(candidate)) {
                found.path = candidate;
                break;
            }
        }
    }
    return found;
}

std::optional<QString> appBundle(const QString &path)
{
    const QStringList components = path.split(QLatin1Char('/'));
    QStringList kept;
    for (const QString &component : components) {
        kept.append(component);
        if (component.endsWith(QLatin1String(".app")))
            return kept.join(QLatin1Char('/'));
    }
    return std::nullopt;
}

QString capitalized(const QString &text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return result;
}

QString ownerName(const QString &label, const std::optional<QString> &program, const Signer &signer)
{
    if (program) {
        if (const auto bundle = appBundle(*program))
            return withoutExtension(lastComponent(*bundle));
    }
    if (signer.kind == Signer::Kind::Developer && !signer.name.isEmpty())
        return signer.name;
    const QStringList pieces = label.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    static const QSet<QString> prefixes{QStringLiteral("com"), QStringLiteral("org"), QStringLiteral("net"),
                                        QStringLiteral("io"),  QStringLiteral("de"),  QStringLiteral("us"),
                                        QStringLiteral("co"),  QStringLiteral("app")};
    if (pieces.size() >= 2 && prefixes.contains(pieces.first().toLower()))
        return capitalized(pieces.at(1));
    return label;
}

bool namesBefore(const QString &a, const QString &b)
{
    thread_local const QCollator collator = [] {
        QCollator c{QLocale(QLocale::German, QLocale::Germany)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

namespace {

// The application's location: its bundle, else its executable.
QString locationOf(const RunningApplication &app)
{
    return app.bundlePath.isEmpty() ? app.executablePath : app.bundlePath;
}

// Steps that do not depend on a signature: shown in the Dock, without a location, the system's
// own folders, parts of another program, or this program itself.
bool isCandidate(const RunningApplication &app, qint32 ownPid)
{
    if (app.activationPolicy == ActivationPolicy::Regular || app.pid == ownPid)
        return false;
    const QString location = locationOf(app);
    if (location.isEmpty())
        return false;
    if (location.startsWith(QLatin1String("/System/")) || location.startsWith(QLatin1String("/usr/"))
        || location.startsWith(QLatin1String("/Library/Apple/")))
        return false;
    if (location.contains(QLatin1String("/Contents/Frameworks/"))
        || location.contains(QLatin1String("/Contents/Helpers/")))
        return false;
    const QString extension = extensionOf(lastComponent(location));
    return extension != QLatin1String("appex") && extension != QLatin1String("xpc");
}

bool callsItselfApple(const RunningApplication &app)
{
    return app.bundleIdentifier.startsWith(QLatin1String("com.apple."));
}

} // namespace

QStringList locationsToCheck(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &known)
{
    QStringList locations;
    for (const RunningApplication &app : running) {
        const QString location = locationOf(app);
        if (isCandidate(app, ownPid) && callsItselfApple(app) && !known.contains(location)
            && !locations.contains(location))
            locations.append(location);
    }
    return locations;
}

AppleVerdicts appleVerdicts(const QStringList &locations, const std::function<Signer(const QString &)> &signerOf)
{
    AppleVerdicts verdicts;
    for (const QString &location : locations)
        verdicts.insert(location, signerOf(location).kind == Signer::Kind::Apple);
    return verdicts;
}

QList<HiddenApp> hiddenApps(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &verdicts)
{
    QList<HiddenApp> apps;
    for (const RunningApplication &app : running) {
        if (!isCandidate(app, ownPid))
            continue;
        const QString location = locationOf(app);
        if (callsItselfApple(app) && verdicts.value(location, false))
            continue;

        HiddenApp hidden;
        hidden.pid = app.pid;
        hidden.name = app.localizedName.isEmpty() ? withoutExtension(lastComponent(location)) : app.localizedName;
        if (!app.bundlePath.isEmpty())
            hidden.bundleURL = app.bundlePath;
        hidden.isMenuBar = app.activationPolicy == ActivationPolicy::Accessory;
        const auto outer = appBundle(location);
        if (outer && outer != hidden.bundleURL)
            hidden.parentApp = withoutExtension(lastComponent(*outer));
        hidden.startTicks = app.startTicks;
        apps.append(std::move(hidden));
    }
    std::stable_sort(apps.begin(), apps.end(),
                     [](const HiddenApp &a, const HiddenApp &b) { return namesBefore(a.name, b.name); });
    return apps;
}

} // namespace BackgroundScanner
