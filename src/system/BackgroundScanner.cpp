#include "BackgroundScanner.h"

#include "Bundle.h"
#include "FileWalk.h"
#include "PropertyList.h"
#include "SystemLog.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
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

// How an interpreter reads its command line: which options run code given right there (joined
// as "-cCODE", combined as "-lc", or long as "--eval=CODE"), which take a value (so that the value
// is not taken for the script), and which name the script itself.
struct Interpreter {
    QString inlineShort; // runs code from the command line
    QString valueShort;  // takes the rest of its cluster, or the next argument when it ends it
    QString restShort;   // takes the rest of its cluster only
    QString digitsShort; // takes the digits that follow it in the cluster
    QString scriptShort; // its value is the script
    QStringList inlineLong;
    QStringList valueLong;
    QStringList scriptLong;
};

const Interpreter *interpreter(const QString &name)
{
    static const Interpreter shell{QStringLiteral("c"),
                                   QStringLiteral("oO"),
                                   {},
                                   {},
                                   {},
                                   {},
                                   {QStringLiteral("--rcfile"), QStringLiteral("--init-file")},
                                   {}};
    static const Interpreter fish{QStringLiteral("cC"),
                                  QStringLiteral("dfo"),
                                  {},
                                  {},
                                  {},
                                  {QStringLiteral("--command"), QStringLiteral("--init-command")},
                                  {QStringLiteral("--debug"), QStringLiteral("--debug-output"),
                                   QStringLiteral("--features"), QStringLiteral("--profile"),
                                   QStringLiteral("--profile-startup")},
                                  {}};
    // "-m module" runs no file either.
    static const Interpreter python{
        QStringLiteral("cm"), QStringLiteral("WXQ"), {}, {}, {}, {}, {QStringLiteral("--check-hash-based-pycs")}, {}};
    static const Interpreter perl{
        QStringLiteral("eE"), QStringLiteral("I"), QStringLiteral("CdDFimMx"), QStringLiteral("0l"), {}, {}, {}, {}};
    static const Interpreter ruby{
        QStringLiteral("e"), QStringLiteral("CEFIr"), QStringLiteral("xiKTW"), QStringLiteral("0"), {}, {}, {}, {}};
    static const Interpreter node{QStringLiteral("ep"),
                                  QStringLiteral("r"),
                                  {},
                                  {},
                                  {},
                                  {QStringLiteral("--eval"), QStringLiteral("--print")},
                                  {QStringLiteral("--require"), QStringLiteral("--import"), QStringLiteral("--loader"),
                                   QStringLiteral("--experimental-loader"), QStringLiteral("--input-type"),
                                   QStringLiteral("--conditions"), QStringLiteral("--title")},
                                  {}};
    static const Interpreter osascript{QStringLiteral("e"), QStringLiteral("ls"), {}, {}, {}, {}, {}, {}};
    static const Interpreter php{QStringLiteral("rRBE"),
                                 QStringLiteral("cdzFt"),
                                 {},
                                 {},
                                 QStringLiteral("f"),
                                 {QStringLiteral("--run"), QStringLiteral("--process-begin"),
                                  QStringLiteral("--process-code"), QStringLiteral("--process-end")},
                                 {QStringLiteral("--php-ini"), QStringLiteral("--define"),
                                  QStringLiteral("--process-file"), QStringLiteral("--docroot")},
                                 {QStringLiteral("--file")}};
    static const Interpreter tclsh{};
    static const Interpreter lua{QStringLiteral("e"), QStringLiteral("l"), {}, {}, {}, {}, {}, {}};
    static const QHash<QString, const Interpreter *> known{
        {QStringLiteral("sh"), &shell},      {QStringLiteral("bash"), &shell},
        {QStringLiteral("zsh"), &shell},     {QStringLiteral("dash"), &shell},
        {QStringLiteral("ksh"), &shell},     {QStringLiteral("fish"), &fish},
        {QStringLiteral("python"), &python}, {QStringLiteral("python3"), &python},
        {QStringLiteral("perl"), &perl},     {QStringLiteral("ruby"), &ruby},
        {QStringLiteral("node"), &node},     {QStringLiteral("osascript"), &osascript},
        {QStringLiteral("php"), &php},       {QStringLiteral("tclsh"), &tclsh},
        {QStringLiteral("lua"), &lua}};
    return known.value(name, nullptr);
}

// What an interpreter's arguments run: code given inline (no file), or the script at a path.
struct ScriptArguments {
    bool inlineCode = false;
    std::optional<QString> script; // the first path, as launchd's caller would name it
};

ScriptArguments scriptOf(const Interpreter &options, const QStringList &arguments)
{
    ScriptArguments found;
    bool operands = false; // past the options: what follows belongs to the script
    const auto take = [&found](const QString &argument) {
        if (argument.startsWith(QLatin1Char('/')))
            found.script = argument;
        return found.script.has_value();
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (operands || argument.size() < 2 || argument.at(0) != QLatin1Char('-')) {
            operands = true;
            if (take(argument))
                return found;
            continue;
        }
        if (argument == QLatin1String("--")) {
            operands = true;
            continue;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? argument : argument.left(equals);
            if (options.inlineLong.contains(name)) {
                found.inlineCode = true;
                return found;
            }
            const bool script = options.scriptLong.contains(name);
            if (script || options.valueLong.contains(name)) {
                const QString value = equals >= 0 ? argument.mid(equals + 1) : arguments.value(++i);
                if (script && take(value))
                    return found;
            }
            continue;
        }
        for (qsizetype j = 1; j < argument.size(); ++j) {
            const QChar c = argument.at(j);
            if (options.inlineShort.contains(c)) {
                found.inlineCode = true;
                return found;
            }
            const bool script = options.scriptShort.contains(c);
            if (script || options.valueShort.contains(c)) {
                const QString value = j + 1 < argument.size() ? argument.mid(j + 1) : arguments.value(++i);
                if (script && take(value))
                    return found;
                break;
            }
            if (options.restShort.contains(c))
                break;
            if (options.digitsShort.contains(c)) {
                while (j + 1 < argument.size() && argument.at(j + 1).isDigit())
                    ++j;
            }
        }
    }
    return found;
}

// Words of env's -S text, split at blanks outside quotes.
QStringList splitWords(const QString &text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// The command that env runs, with its arguments: env's options and assignments left out, its
// -S text split into words. Empty when it names none.
QStringList envCommand(const QStringList &arguments)
{
    QStringList rest = arguments.mid(1);
    while (!rest.isEmpty()) {
        const QString argument = rest.takeFirst();
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-S") || argument == QLatin1String("--split-string")) {
            rest = splitWords(rest.isEmpty() ? QString() : rest.takeFirst()) + rest;
            continue;
        }
        if (argument.startsWith(QLatin1String("--split-string="))) {
            rest = splitWords(argument.mid(15)) + rest;
            continue;
        }
        if (argument.startsWith(QLatin1String("-S"))) {
            rest = splitWords(argument.mid(2)) + rest;
            continue;
        }
        if (argument == QLatin1String("-u") || argument == QLatin1String("-P") || argument == QLatin1String("-C")
            || argument == QLatin1String("--unset") || argument == QLatin1String("--chdir")) {
            if (!rest.isEmpty())
                rest.removeFirst();
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')) || argument.contains(QLatin1Char('=')))
            continue;
        rest.prepend(argument);
        return rest;
    }
    return rest;
}

bool isExecutableFile(const QString &path)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    return ::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

} // namespace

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
        for (const std::string &name : FileWalk::names(folder.path).value_or(std::vector<std::string>{})) {
            const QString fileName = QString::fromStdString(name);
            if (extensionOf(fileName) != QLatin1String("plist"))
                continue;
            const QString path = folder.path + QLatin1Char('/') + fileName;
            // launchd follows a link to its job's file, so the review does too.
            const PropertyList::Parsed parsed = PropertyList::readFile(path, launchPlistLimit);
            if (!parsed.ok()) {
                qCWarning(lcSystem).noquote() << "launch item" << path << "cannot be read:" << parsed.error;
                items.append(unreadableItem(path, folder.scope));
                continue;
            }
            // A property list that holds no job: launchd runs nothing of it either.
            if (parsed.value.typeId() != QMetaType::QVariantMap) {
                qCWarning(lcSystem).noquote() << "launch item" << path << "holds no dictionary; left out";
                continue;
            }
            items.append(launchItem(path, folder.scope, parsed.value.toMap()));
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const LaunchItem &a, const LaunchItem &b) { return namesBefore(a.ownerName, b.ownerName); });
    return items;
}

LaunchItem unreadableItem(const QString &plistPath, LaunchItem::Scope scope)
{
    LaunchItem item;
    item.plist = plistPath;
    item.scope = scope;
    item.label = withoutExtension(lastComponent(plistPath));
    item.isReadable = false;
    item.ownerName = ownerName(item.label, item.program, item.signer);
    return item;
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
        item.signer = signerOf(signedCode(*item.program));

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

    // env only starts what it names: that command is what runs.
    QStringList argv = arguments;
    if (lastComponent(*found.path) == QLatin1String("env")) {
        argv = envCommand(arguments);
        if (!argv.isEmpty())
            found.path = argv.first();
    }

    if (const Interpreter *options = interpreter(lastComponent(*found.path))) {
        found.isScript = true;
        // Code given inline: no file to read, the interpreter itself is what runs.
        const ScriptArguments script = scriptOf(*options, argv);
        if (!script.inlineCode && script.script)
            found.path = script.script;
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

// The file that runs.
QString executableOf(const RunningApplication &app)
{
    return app.executablePath.isEmpty() ? locationOf(app) : app.executablePath;
}

bool trustedAsApple(const QString &executable, const AppleVerdicts &verdicts)
{
    const auto verdict = verdicts.constFind(executable);
    return verdict != verdicts.cend() && verdict->apple && identity(executable) == verdict->identity;
}

} // namespace

QString signedCode(const QString &executable)
{
    const QString bundle = Bundle::containing(executable);
    if (!bundle.isEmpty()) {
        const auto info = Bundle::at(bundle);
        if (info && !info->executablePath().isEmpty()
            && QDir::cleanPath(info->executablePath()) == QDir::cleanPath(executable))
            return bundle;
    }
    return executable;
}

std::optional<FileIdentity> identity(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), qint64(info.st_ctim.tv_sec),
                        qint64(info.st_ctim.tv_nsec)};
}

QStringList locationsToCheck(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &known)
{
    QStringList executables;
    for (const RunningApplication &app : running) {
        const QString executable = executableOf(app);
        if (isCandidate(app, ownPid) && callsItselfApple(app) && !executables.contains(executable)
            && !(known.contains(executable) && identity(executable) == known.value(executable).identity))
            executables.append(executable);
    }
    return executables;
}

AppleVerdicts appleVerdicts(const QStringList &executables, const std::function<Signer(const QString &)> &signerOf)
{
    AppleVerdicts verdicts;
    for (const QString &executable : executables) {
        const std::optional<FileIdentity> before = identity(executable);
        if (!before)
            continue;
        const bool apple = signerOf(signedCode(executable)).kind == Signer::Kind::Apple;
        // Changed while it was checked: no verdict, so it is checked again next time.
        if (identity(executable) == before)
            verdicts.insert(executable, {*before, apple});
    }
    return verdicts;
}

QList<HiddenApp> hiddenApps(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &verdicts)
{
    QList<HiddenApp> apps;
    for (const RunningApplication &app : running) {
        if (!isCandidate(app, ownPid))
            continue;
        const QString location = locationOf(app);
        if (callsItselfApple(app) && trustedAsApple(executableOf(app), verdicts))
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
