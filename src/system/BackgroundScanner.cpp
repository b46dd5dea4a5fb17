#include "BackgroundScanner.h"

#include "Bundle.h"
#include "CodeSigning.h"
#include "FileWalk.h"
#include "PropertyList.h"
#include "SystemLog.h"
#include "UntrustedFile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
// as "-cCODE", combined as "-lc", or long as "--eval=CODE") or read it from standard input, which
// take a value (so that the value is not taken for the script), and which name the script itself.
struct Interpreter {
    QString inlineShort{}; // runs code from the command line
    QString stdinShort{};  // runs code from standard input
    QString valueShort{};  // takes the rest of its cluster, or the next argument when it ends it
    QString restShort{};   // takes the rest of its cluster only
    QString digitsShort{}; // takes the digits that follow it in the cluster
    QString scriptShort{}; // its value is the script
    QStringList inlineLong{};
    QStringList valueLong{};
    QStringList scriptLong{};
    QStringList valueWords{}; // whole words that take the next argument ("-encoding NAME")
    // Options (among those above) whose value is code loaded before the script: a module, a
    // start-up file.
    QString loadShort{};
    QStringList loadLong{};
    // A POSIX shell: "+x" sets options as "-x" does, and "-" ends them as "--" does.
    bool posixShell = false;
    // Its first operand is the code itself, a file only after "-f" (awk).
    bool operandIsCode = false;
};

// The name a program goes by without its version: "python3.12" and "python3" give "python",
// "perl5.30" gives "perl".
QString withoutVersion(const QString &name)
{
    qsizetype end = name.size();
    while (end > 0
           && (name.at(end - 1).isDigit() || name.at(end - 1) == QLatin1Char('.')
               || name.at(end - 1) == QLatin1Char('_') || name.at(end - 1) == QLatin1Char('-')))
        --end;
    return end == 0 ? name : name.left(end);
}

const Interpreter *interpreter(const QString &name)
{
    static const Interpreter shell{.inlineShort = QStringLiteral("c"),
                                   .stdinShort = QStringLiteral("s"),
                                   .valueShort = QStringLiteral("oO"),
                                   .valueLong = {QStringLiteral("--rcfile"), QStringLiteral("--init-file")},
                                   .posixShell = true};
    static const Interpreter csh{.inlineShort = QStringLiteral("c"), .stdinShort = QStringLiteral("st")};
    static const Interpreter fish{.inlineShort = QStringLiteral("cC"),
                                  .valueShort = QStringLiteral("dfo"),
                                  .inlineLong = {QStringLiteral("--command"), QStringLiteral("--init-command")},
                                  .valueLong = {QStringLiteral("--debug"), QStringLiteral("--debug-output"),
                                                QStringLiteral("--features"), QStringLiteral("--profile"),
                                                QStringLiteral("--profile-startup")}};
    // "-m module" runs no file either; "-i" reads on from standard input after the script.
    static const Interpreter python{.inlineShort = QStringLiteral("cm"),
                                    .stdinShort = QStringLiteral("i"),
                                    .valueShort = QStringLiteral("WXQ"),
                                    .valueLong = {QStringLiteral("--check-hash-based-pycs")}};
    static const Interpreter perl{.inlineShort = QStringLiteral("eE"),
                                  .valueShort = QStringLiteral("I"),
                                  .restShort = QStringLiteral("CdDFimMx"),
                                  .digitsShort = QStringLiteral("0l"),
                                  .loadShort = QStringLiteral("dmM")};
    static const Interpreter ruby{.inlineShort = QStringLiteral("e"),
                                  .valueShort = QStringLiteral("CEFIr"),
                                  .restShort = QStringLiteral("xiKTW"),
                                  .digitsShort = QStringLiteral("0"),
                                  .loadShort = QStringLiteral("r")};
    static const Interpreter node{
        .inlineShort = QStringLiteral("ep"),
        .stdinShort = QStringLiteral("i"),
        .valueShort = QStringLiteral("r"),
        .inlineLong = {QStringLiteral("--eval"), QStringLiteral("--print"), QStringLiteral("--interactive")},
        .valueLong = {QStringLiteral("--require"), QStringLiteral("--import"), QStringLiteral("--loader"),
                      QStringLiteral("--experimental-loader"), QStringLiteral("--input-type"),
                      QStringLiteral("--conditions"), QStringLiteral("--title")},
        .loadShort = QStringLiteral("r"),
        .loadLong = {QStringLiteral("--require"), QStringLiteral("--import"), QStringLiteral("--loader"),
                     QStringLiteral("--experimental-loader")}};
    static const Interpreter osascript{
        .inlineShort = QStringLiteral("e"), .stdinShort = QStringLiteral("i"), .valueShort = QStringLiteral("ls")};
    static const Interpreter php{.inlineShort = QStringLiteral("rRBE"),
                                 .stdinShort = QStringLiteral("a"),
                                 .valueShort = QStringLiteral("cdzFt"),
                                 .scriptShort = QStringLiteral("f"),
                                 .inlineLong = {QStringLiteral("--run"), QStringLiteral("--process-begin"),
                                                QStringLiteral("--process-code"), QStringLiteral("--process-end"),
                                                QStringLiteral("--interactive")},
                                 .valueLong = {QStringLiteral("--php-ini"), QStringLiteral("--define"),
                                               QStringLiteral("--process-file"), QStringLiteral("--docroot")},
                                 .scriptLong = {QStringLiteral("--file")},
                                 .loadShort = QStringLiteral("cd"),
                                 .loadLong = {QStringLiteral("--php-ini"), QStringLiteral("--define")}};
    static const Interpreter tclsh{.valueWords = {QStringLiteral("-encoding")}};
    static const Interpreter lua{.inlineShort = QStringLiteral("e"),
                                 .stdinShort = QStringLiteral("i"),
                                 .valueShort = QStringLiteral("l"),
                                 .loadShort = QStringLiteral("l")};
    static const Interpreter expect{
        .inlineShort = QStringLiteral("c"), .stdinShort = QStringLiteral("i"), .scriptShort = QStringLiteral("f")};
    static const Interpreter swift{.inlineShort = QStringLiteral("e")};
    static const Interpreter jsc{.inlineShort = QStringLiteral("e"), .stdinShort = QStringLiteral("i")};
    static const Interpreter awk{
        .valueShort = QStringLiteral("vF"), .scriptShort = QStringLiteral("f"), .operandIsCode = true};
    static const QHash<QString, const Interpreter *> known{
        {QStringLiteral("sh"), &shell},      {QStringLiteral("bash"), &shell},
        {QStringLiteral("zsh"), &shell},     {QStringLiteral("dash"), &shell},
        {QStringLiteral("ksh"), &shell},     {QStringLiteral("csh"), &csh},
        {QStringLiteral("tcsh"), &csh},      {QStringLiteral("fish"), &fish},
        {QStringLiteral("python"), &python}, {QStringLiteral("perl"), &perl},
        {QStringLiteral("ruby"), &ruby},     {QStringLiteral("node"), &node},
        {QStringLiteral("nodejs"), &node},   {QStringLiteral("osascript"), &osascript},
        {QStringLiteral("php"), &php},       {QStringLiteral("tclsh"), &tclsh},
        {QStringLiteral("lua"), &lua},       {QStringLiteral("expect"), &expect},
        {QStringLiteral("swift"), &swift},   {QStringLiteral("jsc"), &jsc},
        {QStringLiteral("awk"), &awk},       {QStringLiteral("nawk"), &awk},
        {QStringLiteral("gawk"), &awk},      {QStringLiteral("mawk"), &awk}};
    return known.value(withoutVersion(name), nullptr);
}

// The script file an interpreter runs as its first operand, as it parses its options; none when
// it runs code given in an option or read from standard input ("-", "-s", no operand at all, a
// device path), or when the first operand is no absolute path. `loadsCode` is set when an option
// before it loads code of its own (a module, a start-up file), which runs whether the script is
// there or not.
std::optional<QString> scriptOf(const Interpreter &options, const QStringList &arguments, bool &loadsCode)
{
    loadsCode = false;
    const auto operand = [](const QString &argument) -> std::optional<QString> {
        if (!argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1String("/dev/")))
            return std::nullopt;
        return argument;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--") || (options.posixShell && argument == QLatin1String("-"))) {
            if (i + 1 >= arguments.size() || options.operandIsCode)
                return std::nullopt;
            return operand(arguments.at(i + 1));
        }
        const bool plus = options.posixShell && argument.startsWith(QLatin1Char('+'));
        if (argument.size() < 2 || (argument.at(0) != QLatin1Char('-') && !plus))
            return options.operandIsCode ? std::nullopt : operand(argument);
        if (!plus && argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? argument : argument.left(equals);
            if (options.inlineLong.contains(name))
                return std::nullopt;
            const bool script = options.scriptLong.contains(name);
            if (script || options.valueLong.contains(name)) {
                const QString value = equals >= 0 ? argument.mid(equals + 1) : arguments.value(++i);
                if (script)
                    return operand(value);
                loadsCode = loadsCode || options.loadLong.contains(name);
            }
            continue;
        }
        if (options.valueWords.contains(argument)) {
            ++i;
            continue;
        }
        for (qsizetype j = 1; j < argument.size(); ++j) {
            const QChar c = argument.at(j);
            if (options.inlineShort.contains(c) || options.stdinShort.contains(c))
                return std::nullopt;
            loadsCode = loadsCode || options.loadShort.contains(c);
            const bool script = options.scriptShort.contains(c);
            if (script || options.valueShort.contains(c)) {
                const QString value = j + 1 < argument.size() ? argument.mid(j + 1) : arguments.value(++i);
                if (script)
                    return operand(value);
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
    // No operand: the code comes from standard input.
    return std::nullopt;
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

// What a launcher tells about what it starts, beyond the command itself.
struct Launch {
    // False when the launcher adds arguments no file shows (xargs replacing a placeholder).
    bool argumentsKnown = true;
    // It starts something its arguments do not show (a job list loaded from elsewhere, an editor
    // named by the environment): what runs cannot be told.
    bool opaque = false;
    // Where the command is looked up, when the launcher says ("env -P DIR", "env PATH=DIR").
    std::optional<QStringList> searchPath;
    // Names the launcher sets in the environment of what it starts ("env BASH_ENV=FILE").
    QStringList assigned;
};

QStringList searchPathOf(const QString &value) { return value.split(QLatin1Char(':'), Qt::SkipEmptyParts); }

// The command that env runs, with its arguments: env's options and assignments left out, its
// -S text split into words, its -P folders and assignments kept in `launch`. Empty when it names
// none. Options as getopt takes them: clustered ("-iP DIR", "-PDIR"), or long ("--unset=NAME").
QStringList envCommand(const QStringList &arguments, Launch &launch)
{
    static const QString valueShort = QStringLiteral("uPCLUS");
    static const QStringList valueLong{QStringLiteral("--unset"), QStringLiteral("--chdir"),
                                       QStringLiteral("--split-string")};
    QStringList rest = arguments.mid(1);
    bool options = true;
    while (!rest.isEmpty()) {
        const QString argument = rest.takeFirst();
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? argument : argument.left(equals);
            if (!valueLong.contains(name))
                continue;
            const QString value =
                equals >= 0 ? argument.mid(equals + 1) : (rest.isEmpty() ? QString() : rest.takeFirst());
            if (name == QLatin1String("--split-string"))
                rest = splitWords(value) + rest;
            continue;
        }
        if (options && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            for (qsizetype j = 1; j < argument.size(); ++j) {
                const QChar c = argument.at(j);
                if (!valueShort.contains(c))
                    continue;
                const QString value =
                    j + 1 < argument.size() ? argument.mid(j + 1) : (rest.isEmpty() ? QString() : rest.takeFirst());
                if (c == QLatin1Char('S'))
                    rest = splitWords(value) + rest;
                else if (c == QLatin1Char('P'))
                    launch.searchPath = searchPathOf(value);
                break;
            }
            continue;
        }
        // Assignments come before the command, options or not.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals > 0) {
            const QString name = argument.left(equals);
            launch.assigned.append(name);
            // BSD env looks the command up in -P's folders, else in PATH as it set it.
            if (name == QLatin1String("PATH") && !launch.searchPath)
                launch.searchPath = searchPathOf(argument.mid(equals + 1));
            options = false;
            continue;
        }
        rest.prepend(argument);
        return rest;
    }
    return rest;
}

// A launcher's options, as getopt_long reads them: short ones clustered, those in `valueShort`
// taking the rest of their cluster or the next argument; long ones ("--user NAME",
// "--user=NAME") taking a value when in `valueLong`; whole words in `valueWords` for a launcher
// without clusters.
struct LauncherOptions {
    QString valueShort{};
    QStringList valueLong{};
    QStringList valueWords{};
    bool clusters = true;
};

// The command a launcher starts after its own options, with its arguments; empty when it names
// none. The short options met are added to `seen`, the long ones (without a value) to `seenLong`.
QStringList afterOptions(const QStringList &arguments, const LauncherOptions &options, QString *seen = nullptr,
                         QStringList *seenLong = nullptr)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            return arguments.mid(i + 1);
        if (argument.size() < 2 || argument.at(0) != QLatin1Char('-'))
            return arguments.mid(i);
        if (options.valueWords.contains(argument)) {
            ++i;
            continue;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? argument : argument.left(equals);
            if (seenLong)
                seenLong->append(name);
            if (equals < 0 && options.valueLong.contains(name))
                ++i;
            continue;
        }
        if (!options.clusters)
            continue;
        for (qsizetype j = 1; j < argument.size(); ++j) {
            if (seen)
                seen->append(argument.at(j));
            if (options.valueShort.contains(argument.at(j))) {
                if (j + 1 == argument.size())
                    ++i;
                break;
            }
        }
    }
    return {};
}

// What a known launcher starts: the command and its arguments as that program receives them
// (empty when it starts none); what else it tells goes to `launch`.
std::optional<QStringList> launched(const QString &launcher, const QStringList &arguments, Launch &launch)
{
    if (launcher == QLatin1String("env"))
        return envCommand(arguments, launch);
    if (launcher == QLatin1String("nohup"))
        return afterOptions(arguments, {});
    if (launcher == QLatin1String("caffeinate"))
        return afterOptions(arguments, {.valueShort = QStringLiteral("tw")});
    if (launcher == QLatin1String("arch"))
        return afterOptions(
            arguments,
            {.valueWords = {QStringLiteral("-arch"), QStringLiteral("-d"), QStringLiteral("-e")}, .clusters = false});
    if (launcher == QLatin1String("nice"))
        return afterOptions(arguments,
                            {.valueShort = QStringLiteral("n"), .valueLong = {QStringLiteral("--adjustment")}});
    if (launcher == QLatin1String("time"))
        return afterOptions(arguments, {.valueShort = QStringLiteral("of"),
                                        .valueLong = {QStringLiteral("--output"), QStringLiteral("--format")}});
    if (launcher == QLatin1String("sandbox-exec"))
        return afterOptions(arguments, {.valueShort = QStringLiteral("fnpD")});
    if (launcher == QLatin1String("sudo")) {
        QString seen;
        QStringList seenLong;
        const QStringList command = afterOptions(
            arguments,
            {.valueShort = QStringLiteral("uUgCDprtTc"),
             .valueLong = {QStringLiteral("--user"), QStringLiteral("--other-user"), QStringLiteral("--group"),
                           QStringLiteral("--close-from"), QStringLiteral("--chdir"), QStringLiteral("--chroot"),
                           QStringLiteral("--prompt"), QStringLiteral("--role"), QStringLiteral("--type"),
                           QStringLiteral("--command-timeout"), QStringLiteral("--login-class"),
                           QStringLiteral("--host")}},
            &seen, &seenLong);
        // "-e" edits files with the editor the environment names: what runs is not shown.
        if (seen.contains(QLatin1Char('e')) || seenLong.contains(QLatin1String("--edit"))) {
            launch.opaque = true;
            return QStringList();
        }
        // "-s" and "-i" run a shell: the command given as its code, or what it reads.
        if (seen.contains(QLatin1Char('s')) || seen.contains(QLatin1Char('i'))
            || seenLong.contains(QLatin1String("--shell")) || seenLong.contains(QLatin1String("--login")))
            return command.isEmpty() ? QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-s")}
                                     : QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), command.join(u' ')};
        return command;
    }
    if (launcher == QLatin1String("taskpolicy"))
        return afterOptions(arguments, {.valueShort = QStringLiteral("cdtlpS")});
    if (launcher == QLatin1String("xargs")) {
        QString seen;
        const QStringList command = afterOptions(arguments, {.valueShort = QStringLiteral("EIJLnPRSs")}, &seen);
        // What replaces a placeholder is what it reads: unknown here.
        if (seen.contains(QLatin1Char('I')) || seen.contains(QLatin1Char('J')))
            launch.argumentsKnown = false;
        return command;
    }
    if (launcher == QLatin1String("launchctl")) {
        const QString verb = arguments.value(1);
        if (arguments.size() > 3 && (verb == QLatin1String("asuser") || verb == QLatin1String("bsexec")))
            return arguments.mid(3);
        // "submit" starts the command after its options; every other verb may load or start a job
        // whose list the review never reads.
        if (verb == QLatin1String("submit")) {
            QString seen;
            const QStringList command = afterOptions(arguments.mid(1), {.valueShort = QStringLiteral("lpoe")}, &seen);
            // "-p" runs a program of its own with the command as its arguments.
            if (!command.isEmpty() && !seen.contains(QLatin1Char('p')))
                return command;
        }
        if (arguments.size() > 1)
            launch.opaque = true;
        return QStringList();
    }
    return std::nullopt;
}

bool isLauncher(const QString &name)
{
    Launch launch;
    return launched(name, {}, launch).has_value();
}

// Folders only the system writes (on a Mac, its sealed volume), where a program's name says what
// it is, and which launchd's search path holds.
bool inSystemFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return true; // a bare name: launchd looks for it in the system's folders only
    const QString folder = QDir::cleanPath(path.left(std::max<qsizetype>(slash, 1)));
    static const QSet<QString> system{QStringLiteral("/bin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                                      QStringLiteral("/usr/sbin"), QStringLiteral("/usr/libexec")};
    return system.contains(folder);
}

bool isExecutableFile(const QString &path)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    return ::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

QString lookedUp(const QString &name, const QStringList &searchPath)
{
    if (name.contains(QLatin1Char('/')))
        return name;
    for (const QString &folder : searchPath) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return name;
}

// Apple's own programs: the folders of the system's sealed volume, where only Apple puts a
// program (a bare name is looked for there). /System/Volumes holds the data volume and others,
// which anyone may fill: a program reached through it is nobody's in particular.
bool isApplesProgram(const QString &path)
{
    if (!path.contains(QLatin1Char('/')))
        return true;
    const QString clean = QDir::cleanPath(path);
    if (clean.startsWith(QLatin1String("/System/Volumes/")))
        return false;
    static const QLatin1String folders[] = {QLatin1String("/bin/"),          QLatin1String("/sbin/"),
                                            QLatin1String("/usr/bin/"),      QLatin1String("/usr/sbin/"),
                                            QLatin1String("/usr/libexec/"),  QLatin1String("/System/"),
                                            QLatin1String("/Library/Apple/")};
    return std::any_of(std::begin(folders), std::end(folders),
                       [&clean](QLatin1String folder) { return clean.startsWith(folder); });
}

// Apple's programs that run nothing given to them, whatever their arguments, input or
// environment say; every other one of Apple's programs a third party's job starts is shown as a
// script with its whole command, since most of them run what they are told (open, find -exec,
// script, su -c, screen, vim -c, sqlite3 .shell, xcrun, an interpreter reading its input …).
//   true, false     do nothing and end
//   sleep           waits
//   say, afplay     speak a text, play a sound file
//   killall         sends a signal to processes by name
//   ReportCrash     the system's crash reporter; reads crash reports only
// Known by their path in the system's folders only: elsewhere a name says nothing.
bool runsNothingGiven(const QString &path)
{
    static const QSet<QString> plain{QStringLiteral("/usr/bin/true"),
                                     QStringLiteral("/usr/bin/false"),
                                     QStringLiteral("/bin/sleep"),
                                     QStringLiteral("/usr/bin/say"),
                                     QStringLiteral("/usr/bin/afplay"),
                                     QStringLiteral("/usr/bin/killall"),
                                     QStringLiteral("/System/Library/CoreServices/ReportCrash")};
    return plain.contains(QDir::cleanPath(path));
}

// Arguments that carry code to run, whatever the program: "-c", "-e", "--eval", PowerShell's
// "-Command" and "-EncodedCommand" (and their prefixes), "eval", find's "-exec", sqlite's ".shell",
// an editor's "!" commands, a module to load first.
bool carriesCode(const QStringList &argv)
{
    static const QSet<QString> words{
        QStringLiteral("-c"),       QStringLiteral("-e"),          QStringLiteral("-ec"),
        QStringLiteral("--eval"),   QStringLiteral("--command"),   QStringLiteral("--exec"),
        QStringLiteral("eval"),     QStringLiteral("-exec"),       QStringLiteral("-execdir"),
        QStringLiteral("-ok"),      QStringLiteral("-okdir"),      QStringLiteral("-cwa"),
        QStringLiteral("-file"),    QStringLiteral("--require"),   QStringLiteral("--import"),
        QStringLiteral("--loader"), QStringLiteral("--init-file"), QStringLiteral("--rcfile")};
    static const QLatin1String prefixes[] = {
        QLatin1String("--eval="),   QLatin1String("--command="), QLatin1String("--require="),
        QLatin1String("--import="), QLatin1String("--loader="),  QLatin1String(".shell"),
        QLatin1String(".system"),   QLatin1String(".load"),      QLatin1String("!"),
        QLatin1String("+!"),        QLatin1String(":!")};
    // PowerShell takes any unambiguous start of its parameters' names.
    const auto startOf = [](const QString &word, QLatin1String name, qsizetype least) {
        return word.size() >= least && word.size() <= name.size() && name.startsWith(word);
    };
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString word = argv.at(i).toLower();
        if (words.contains(word)
            || std::any_of(std::begin(prefixes), std::end(prefixes),
                           [&word](QLatin1String prefix) { return word.startsWith(prefix); })
            || startOf(word, QLatin1String("-command"), 4) || startOf(word, QLatin1String("-encodedcommand"), 4)
            || startOf(word, QLatin1String("-commandwithargs"), 9))
            return true;
    }
    return false;
}

// The interpreter or launcher a signature's identifier names: its last part without a version
// ("com.apple.bash", "com.apple.python3", "com.apple.perl5.30", "org.python.python").
QString namedByIdentifier(const QString &identifier)
{
    QStringList parts = identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // A version in parts of its own ("perl5.30") belongs to the name before it.
    while (parts.size() > 1
           && std::all_of(parts.last().cbegin(), parts.last().cend(), [](QChar c) { return c.isDigit(); }))
        parts.removeLast();
    if (parts.isEmpty())
        return {};
    const QString name = withoutVersion(parts.last().toLower());
    return interpreter(name) || isLauncher(name) ? name : QString();
}

// The system's own interpreters and launchers, whose copies are known by their content.
const QStringList &systemPrograms()
{
    static const QStringList paths{QStringLiteral("/bin/sh"),
                                   QStringLiteral("/bin/bash"),
                                   QStringLiteral("/bin/zsh"),
                                   QStringLiteral("/bin/dash"),
                                   QStringLiteral("/bin/ksh"),
                                   QStringLiteral("/bin/csh"),
                                   QStringLiteral("/bin/tcsh"),
                                   QStringLiteral("/usr/bin/python3"),
                                   QStringLiteral("/usr/bin/perl"),
                                   QStringLiteral("/usr/bin/ruby"),
                                   QStringLiteral("/usr/bin/osascript"),
                                   QStringLiteral("/usr/bin/tclsh"),
                                   QStringLiteral("/usr/bin/php"),
                                   QStringLiteral("/usr/bin/env"),
                                   QStringLiteral("/usr/bin/nohup"),
                                   QStringLiteral("/usr/bin/caffeinate"),
                                   QStringLiteral("/usr/bin/arch"),
                                   QStringLiteral("/usr/bin/xargs"),
                                   QStringLiteral("/usr/bin/nice"),
                                   QStringLiteral("/usr/bin/time"),
                                   QStringLiteral("/usr/bin/sandbox-exec"),
                                   QStringLiteral("/usr/bin/sudo"),
                                   QStringLiteral("/usr/sbin/taskpolicy"),
                                   QStringLiteral("/bin/launchctl"),
                                   QStringLiteral("/usr/bin/awk"),
                                   QStringLiteral("/usr/bin/expect")};
    return paths;
}

// A program file is read whole to compare it: none of the system's interpreters is near this.
constexpr qint64 programCompareLimit = 64 * 1024 * 1024;

// The name of the system interpreter or launcher that the file at `path` is a copy of (or is).
QString copyOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return {};
    std::optional<QByteArray> bytes;
    for (const QString &system : systemPrograms()) {
        struct stat known {};
        if (::stat(QFile::encodeName(system).constData(), &known) != 0 || !S_ISREG(known.st_mode)
            || known.st_size != info.st_size)
            continue;
        const QString name = lastComponent(system);
        if (known.st_dev == info.st_dev && known.st_ino == info.st_ino)
            return name;
        if (!bytes) {
            UntrustedFile::Result read = UntrustedFile::read(path, programCompareLimit, UntrustedFile::Links::Follow);
            if (!read.ok())
                return {};
            bytes = std::move(read.bytes);
        }
        const UntrustedFile::Result other =
            UntrustedFile::read(system, programCompareLimit, UntrustedFile::Links::Follow);
        if (other.ok() && other.bytes == *bytes)
            return name;
    }
    return {};
}

// A job's command as a shell would write it, the program launchd runs first, with what it reads
// as its input; cut short past a few lines.
QString commandText(const std::optional<QString> &programKey, const QStringList &arguments,
                    const QString &standardInput)
{
    QStringList words = arguments;
    if (programKey) {
        if (words.isEmpty())
            words.append(*programKey);
        else
            words.first() = *programKey;
    }
    const auto quoted = [](const QString &word) {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+,-]+$"));
        if (plain.match(word).hasMatch())
            return word;
        QString text = word;
        text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    };
    QStringList shown;
    for (const QString &word : std::as_const(words))
        shown.append(quoted(word));
    QString text = shown.join(QLatin1Char(' '));
    if (!standardInput.isEmpty())
        text += QStringLiteral(" < ") + quoted(standardInput);
    constexpr qsizetype longest = 400;
    if (text.size() > longest)
        text = text.left(longest) + QChar(0x2026);
    return text;
}

} // namespace

QStringList codeVariables(const QStringList &names)
{
    // Each makes a shell, an interpreter or the loader run code from a file or text of its own
    // before (or instead of) what the job names.
    static const QSet<QString> loaders{QStringLiteral("BASH_ENV"),
                                       QStringLiteral("ENV"),
                                       QStringLiteral("ZDOTDIR"),
                                       QStringLiteral("SHELLOPTS"),
                                       QStringLiteral("BASHOPTS"),
                                       QStringLiteral("PS4"),
                                       QStringLiteral("PROMPT_COMMAND"),
                                       QStringLiteral("PYTHONPATH"),
                                       QStringLiteral("PYTHONSTARTUP"),
                                       QStringLiteral("PYTHONHOME"),
                                       QStringLiteral("PYTHONUSERBASE"),
                                       QStringLiteral("PYTHONINSPECT"),
                                       QStringLiteral("NODE_OPTIONS"),
                                       QStringLiteral("NODE_PATH"),
                                       QStringLiteral("PERL5OPT"),
                                       QStringLiteral("PERL5LIB"),
                                       QStringLiteral("PERLLIB"),
                                       QStringLiteral("PERL5DB"),
                                       QStringLiteral("RUBYOPT"),
                                       QStringLiteral("RUBYLIB"),
                                       QStringLiteral("LUA_INIT"),
                                       QStringLiteral("LUA_PATH"),
                                       QStringLiteral("LUA_CPATH"),
                                       QStringLiteral("TCLLIBPATH"),
                                       QStringLiteral("PHPRC"),
                                       QStringLiteral("PHP_INI_SCAN_DIR"),
                                       QStringLiteral("JAVA_TOOL_OPTIONS"),
                                       QStringLiteral("_JAVA_OPTIONS"),
                                       QStringLiteral("JDK_JAVA_OPTIONS"),
                                       QStringLiteral("ELECTRON_RUN_AS_NODE"),
                                       QStringLiteral("LD_PRELOAD"),
                                       QStringLiteral("LD_LIBRARY_PATH"),
                                       QStringLiteral("EDITOR"),
                                       QStringLiteral("VISUAL"),
                                       QStringLiteral("SUDO_EDITOR"),
                                       QStringLiteral("PAGER")};
    QStringList found;
    for (const QString &name : names) {
        if ((loaders.contains(name) || name.startsWith(QLatin1String("DYLD_"))
             || name.startsWith(QLatin1String("BASH_FUNC_")))
            && !found.contains(name))
            found.append(name);
    }
    std::sort(found.begin(), found.end());
    return found;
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
    qint64 bytesLeft = launchReadingBytes;
    int filesLeft = launchReadingFiles;
    // Many jobs may name one program: its signature is checked, and what it is found, once in a
    // reading.
    QHash<QString, Signer> signers;
    QHash<QString, QString> kinds;
    const auto signerOf = [&signers](const QString &code) {
        auto known = signers.constFind(code);
        if (known == signers.cend())
            known = signers.insert(code, CodeCheck::signer(code));
        return *known;
    };
    const auto identify = [&kinds](const QString &path) {
        auto known = kinds.constFind(path);
        if (known == kinds.cend())
            known = kinds.insert(path, knownProgram(path));
        return *known;
    };
    for (const Folder &folder : folders) {
        for (const std::string &name : FileWalk::names(folder.path).value_or(std::vector<std::string>{})) {
            const QString fileName = QString::fromStdString(name);
            if (extensionOf(fileName) != QLatin1String("plist"))
                continue;
            const QString path = folder.path + QLatin1Char('/') + fileName;
            if (filesLeft <= 0) {
                qCWarning(lcSystem).noquote() << "launch item" << path << "not read: the reading's budget is spent";
                items.append(unreadableItem(path, folder.scope));
                continue;
            }
            --filesLeft;
            // launchd follows a link to its job's file, so the review does too.
            const qint64 limit = std::min(launchPlistLimit, bytesLeft);
            const UntrustedFile::Result read = UntrustedFile::read(path, limit, UntrustedFile::Links::Follow);
            if (read.problem == UntrustedFile::Problem::TooLarge) {
                qCWarning(lcSystem).noquote() << "launch item" << path << "not read:" << read.error;
                LaunchItem item = unreadableItem(path, folder.scope);
                item.isTooLarge = true;
                items.append(std::move(item));
                continue;
            }
            bytesLeft -= read.bytes.size();
            const PropertyList::Parsed parsed =
                read.ok() ? PropertyList::parse(read.bytes) : PropertyList::Parsed{{}, {}, read.error};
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
            items.append(launchItem(path, folder.scope, parsed.value.toMap(), signerOf, identify));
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
                      const std::function<Signer(const QString &)> &signerOf,
                      const std::function<QString(const QString &)> &identify)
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
    // The job's own environment: its PATH is where launchd looks a bare name up.
    QStringList searchPath{QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"),
                           QStringLiteral("/sbin")};
    QStringList variables;
    if (const auto environment = PropertyList::dictionary(plist, QStringLiteral("EnvironmentVariables"))) {
        variables = environment->keys();
        // A folder named relative to it is taken from the job's working folder, as launchd runs it.
        if (const auto path = PropertyList::string(*environment, QStringLiteral("PATH"))) {
            const QString workingFolder =
                PropertyList::string(plist, QStringLiteral("WorkingDirectory")).value_or(QStringLiteral("/"));
            searchPath.clear();
            for (const QString &folder : path->split(QLatin1Char(':'), Qt::SkipEmptyParts))
                searchPath.append(folder.startsWith(QLatin1Char('/')) ? folder : workingFolder + u'/' + folder);
        }
    }
    const std::optional<QString> programKey = PropertyList::string(plist, QStringLiteral("Program"));
    Program found = program(programKey, arguments, searchPath, identify);
    item.codeVariables = codeVariables(variables + found.environment);

    // Every list of these folders is a third party's (Apple's own lie in /System/Library), so one
    // of Apple's programs it starts elsewhere, a copy under Apple's signature, runs what it is told.
    const auto exists = [](const QString &path) { return QFileInfo::exists(path); };
    std::optional<Signer> programSigner;
    if (!found.isScript && found.path && found.path->startsWith(QLatin1Char('/'))) {
        programSigner = signerOf(signedCode(*found.path));
        if (programSigner->kind == Signer::Kind::Apple && !isApplesProgram(*found.path)) {
            found.isScript = true;
            found.showsCommand = true;
        }
    }
    // A script that is gone is a harmless leftover only when nothing else of the job runs code: no
    // variable that loads code, and an interpreter that is what it is called by Apple's word or by
    // its bytes (a developer can sign anything under any name).
    if (found.isScript && found.path && *found.path != found.runs && !exists(*found.path)
        && (!item.codeVariables.isEmpty()
            || (!inSystemFolder(found.runs) && signerOf(signedCode(found.runs)).kind == Signer::Kind::Developer))) {
        found.path = found.runs;
        found.showsCommand = true;
    }
    item.program = found.path;
    item.isScript = found.isScript;
    if (found.showsCommand) {
        const QString standardInput = PropertyList::string(plist, QStringLiteral("StandardInPath")).value_or(QString());
        item.command = commandText(programKey, arguments, standardInput);
    }

    const QVariant keepAlive = plist.value(QStringLiteral("KeepAlive"));
    item.keepAlive =
        keepAlive.typeId() == QMetaType::Bool ? keepAlive.toBool() : keepAlive.typeId() == QMetaType::QVariantMap;

    if (!item.program || !item.program->startsWith(QLatin1Char('/')))
        item.signer = Signer::Kind::Missing;
    else if (item.isScript)
        item.signer = exists(*item.program) || signerOf(signedCode(*item.program)).kind != Signer::Kind::Missing
                          ? Signer::Kind::Unsigned
                          : Signer::Kind::Missing;
    else
        item.signer = programSigner ? *programSigner : signerOf(signedCode(*item.program));

    item.runsAtLogin = PropertyList::boolean(plist, QStringLiteral("RunAtLoad")).value_or(false);
    item.disabled = PropertyList::boolean(plist, QStringLiteral("Disabled")).value_or(false);
    item.ownerName = ownerName(item.label, item.program, item.signer);
    return item;
}

QString knownProgram(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    // Its signature says what it is only when the signature holds and is Apple's or a developer's:
    // anyone can write any identifier into an ad-hoc one. The identifier is read first, so that
    // only a program that names an interpreter or launcher is checked.
    const QString code = signedCode(path);
    std::optional<CodeSigning::StaticCode> staticCode;
    CodeSigning::SigningInformation information;
    if (CodeSigning::createStaticCode(code, staticCode) == CodeSigning::errSecSuccess && staticCode
        && CodeSigning::copySigningInformation(*staticCode, information) == CodeSigning::errSecSuccess
        && information.identifier) {
        const QString name = namedByIdentifier(*information.identifier);
        if (!name.isEmpty() && CodeCheck::signer(code).isTrusted())
            return name;
    }
    return copyOf(path);
}

Program program(const std::optional<QString> &programKey, const QStringList &arguments, const QStringList &searchPath,
                const std::function<QString(const QString &)> &identify)
{
    Program found;
    if (programKey)
        found.path = *programKey;
    else if (!arguments.isEmpty())
        found.path = arguments.first();
    if (!found.path)
        return found;

    QStringList argv = arguments.isEmpty() ? QStringList{*found.path} : arguments;
    found.path = lookedUp(*found.path, searchPath);
    // What the program is: by its name, else by what its signature or content says. A launcher is
    // known by its name only in the system's folders, where no one else puts a program.
    const auto kindOf = [&identify](const QString &path) {
        const QString name = withoutVersion(lastComponent(path));
        if (interpreter(name) || (isLauncher(name) && inSystemFolder(path)))
            return name;
        return identify ? identify(path) : QString();
    };
    QString kind = kindOf(*found.path);
    Launch launch;
    bool startsNothing = false;
    // A launcher starts what it names, which is what runs (a few levels at most).
    for (int level = 0; level < 8 && isLauncher(kind); ++level) {
        const std::optional<QStringList> command = launched(kind, argv, launch);
        if (!command || command->isEmpty()) {
            startsNothing = !launch.opaque;
            break;
        }
        argv = *command;
        found.path = lookedUp(argv.first(), launch.searchPath.value_or(searchPath));
        kind = kindOf(*found.path);
    }
    found.runs = *found.path;
    found.command = argv;
    found.environment = launch.assigned;

    if (const Interpreter *options = interpreter(kind)) {
        found.isScript = true;
        // Only a script file it runs as its first operand stands for it; code from an option or
        // from standard input leaves the interpreter itself as what runs.
        if (launch.argumentsKnown) {
            bool loadsCode = false;
            if (const std::optional<QString> script = scriptOf(*options, argv, loadsCode)) {
                // A script that is gone leaves nothing to run only when the interpreter is what it
                // is called (the system's own, or one its signature or content vouches for) and
                // nothing it was given loads code of its own. A program merely named like one
                // runs whatever it holds.
                const bool vouched = inSystemFolder(found.runs) || (identify && !identify(found.runs).isEmpty());
                if ((vouched && !loadsCode) || QFileInfo::exists(*script))
                    found.path = script;
            }
        }
    } else if (launch.opaque) {
        found.isScript = true;
    } else if (startsNothing) {
        // A launcher told to start nothing runs nothing.
    } else if (isApplesProgram(found.runs)) {
        // One of Apple's programs runs what it is told to, unless it is known to run nothing.
        found.isScript = !runsNothingGiven(found.runs);
    } else if (carriesCode(argv)) {
        found.isScript = true;
    }
    found.showsCommand = found.isScript && found.path == found.runs;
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
    // Only Apple's signature proves a job Apple's: a label is anybody's to write.
    if (pieces.size() >= 2 && prefixes.contains(pieces.first().toLower())
        && (pieces.at(1).toLower() != QLatin1String("apple") || signer.kind == Signer::Kind::Apple))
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

// The path cleaned of "//" and ".", as long as that says where it leads: one with ".." may pass
// through a link elsewhere, one that is not absolute lies anywhere. Judged by the name alone,
// without touching the file.
std::optional<QString> judgedPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return std::nullopt;
    return QDir::cleanPath(path);
}

// Whether the path lies on the system's sealed volume, where only Apple puts a program: below
// /System and /usr, except the folders the data volume is linked into, and /Library/Apple, which
// the system protects. The volume is case-insensitive.
bool onSealedVolume(const QString &path)
{
    const std::optional<QString> judged = judgedPath(path);
    if (!judged)
        return false;
    const QString folder = *judged + QLatin1Char('/');
    const auto under = [&folder](QLatin1String prefix) { return folder.startsWith(prefix, Qt::CaseInsensitive); };
    static const QLatin1String sealed[] = {QLatin1String("/System/"), QLatin1String("/usr/"), QLatin1String("/bin/"),
                                           QLatin1String("/sbin/"), QLatin1String("/Library/Apple/")};
    static const QLatin1String dataVolume[] = {
        QLatin1String("/System/Volumes/"),
        QLatin1String("/System/Library/Caches/"),
        QLatin1String("/System/Library/Assets/"),
        QLatin1String("/System/Library/AssetsV2/"),
        QLatin1String("/System/Library/PreinstalledAssets/"),
        QLatin1String("/System/Library/PreinstalledAssetsV2/"),
        QLatin1String("/System/Library/Speech/"),
        QLatin1String("/System/Library/CoreServices/CoreTypes.bundle/Contents/Library/"),
        QLatin1String("/usr/local/"),
        QLatin1String("/usr/libexec/cups/"),
        QLatin1String("/usr/share/snmp/")};
    return std::any_of(std::begin(sealed), std::end(sealed), under)
           && std::none_of(std::begin(dataVolume), std::end(dataVolume), under);
}

// Steps that do not depend on a signature: shown in the Dock, without a location, on the system's
// sealed volume, or this program itself.
bool isCandidate(const RunningApplication &app, qint32 ownPid)
{
    if (app.activationPolicy == ActivationPolicy::Regular || app.pid == ownPid)
        return false;
    const QString location = locationOf(app);
    if (location.isEmpty())
        return false;
    return !(onSealedVolume(location) && (app.executablePath.isEmpty() || onSealedVolume(app.executablePath)));
}

// The application bundle a helper lies in: in an XPC service or an extension of it, or in its
// Contents/Helpers or Contents/Frameworks. Absent for anything else.
std::optional<QString> helperOf(const QString &path)
{
    const std::optional<QString> judged = judgedPath(path);
    const std::optional<QString> bundle = judged ? appBundle(*judged) : std::nullopt;
    if (!bundle || *bundle == *judged)
        return std::nullopt;
    const QString inside = judged->mid(bundle->size());
    if (inside.contains(QLatin1String("/Contents/Frameworks/")) || inside.contains(QLatin1String("/Contents/Helpers/")))
        return bundle;
    const QStringList components = inside.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool inService = std::any_of(components.cbegin(), components.cend(), [](const QString &component) {
        const QString extension = extensionOf(component);
        return extension == QLatin1String("appex") || extension == QLatin1String("xpc");
    });
    return inService ? bundle : std::nullopt;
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

// A helper is part of its application when the executable that runs lies in the same bundle and
// that bundle's signature, which covers it, is Apple's or a developer's.
bool partOfTrustedApp(const RunningApplication &app, const AppleVerdicts &verdicts)
{
    const QString executable = executableOf(app);
    const std::optional<QString> bundle = helperOf(locationOf(app));
    if (!bundle || helperOf(executable) != bundle)
        return false;
    const auto verdict = verdicts.constFind(executable);
    return verdict != verdicts.cend() && verdict->inTrustedBundle && identity(executable) == verdict->identity;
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

namespace {

QByteArray bundleState(const QString &bundle)
{
    return QByteArray::fromStdString(CodeSigning::Seal::treeState(QFile::encodeName(bundle).toStdString()));
}

// A verdict holds while the executable is the same file and, for a helper, its whole application
// is as it was: a library changed beside the helper changes what runs as much as the helper itself.
bool stillHolds(const QString &executable, const AppleVerdicts &known)
{
    const auto verdict = known.constFind(executable);
    if (verdict == known.cend() || identity(executable) != verdict->identity)
        return false;
    const std::optional<QString> bundle = helperOf(executable);
    return !bundle || bundleState(*bundle) == verdict->bundleState;
}

} // namespace

QStringList locationsToCheck(const QList<RunningApplication> &running, qint32 ownPid, const AppleVerdicts &known)
{
    QStringList executables;
    for (const RunningApplication &app : running) {
        const QString executable = executableOf(app);
        if (isCandidate(app, ownPid) && (callsItselfApple(app) || helperOf(locationOf(app)))
            && !executables.contains(executable) && !stillHolds(executable, known))
            executables.append(executable);
    }
    return executables;
}

AppleVerdicts appleVerdicts(const QStringList &executables, const std::function<Signer(const QString &)> &signerOf)
{
    AppleVerdicts verdicts;
    // An application's seal is checked once for all its helpers.
    QHash<QString, bool> trustedBundles;
    for (const QString &executable : executables) {
        const std::optional<FileIdentity> before = identity(executable);
        if (!before)
            continue;
        const QString code = signedCode(executable);
        const Signer signer = signerOf(code);
        const bool apple = signer.kind == Signer::Kind::Apple;
        bool inTrustedBundle = false;
        QByteArray state;
        const std::optional<QString> bundle = helperOf(executable);
        if (bundle) {
            state = bundleState(*bundle);
            const auto known = trustedBundles.constFind(*bundle);
            inTrustedBundle = known != trustedBundles.cend() ? *known : signerOf(*bundle).isTrusted();
            trustedBundles.insert(*bundle, inTrustedBundle);
        }
        // Changed while it was checked: no verdict, so it is checked again next time.
        if (identity(executable) == before && (!bundle || bundleState(*bundle) == state))
            verdicts.insert(executable, {*before, apple, inTrustedBundle, state});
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
        if ((callsItselfApple(app) && trustedAsApple(executableOf(app), verdicts)) || partOfTrustedApp(app, verdicts))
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
