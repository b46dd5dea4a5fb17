#include "BackgroundScanner.h"

#include "Bundle.h"
#include "CodeSigning.h"
#include "FileWalk.h"
#include "LaunchJudge.h"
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
#include <pwd.h>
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
    // Names the launcher sets in the environment of what it starts ("env BASH_ENV=FILE",
    // "sudo FOO=1", "arch -e FOO=1").
    QStringList assigned;
    // Where a relative command is found ("env -C DIR", "sudo -D DIR"), and as whom it runs.
    std::optional<QString> workingDirectory;
    std::optional<LaunchJudge::Place::User> user;
};

// The name of an assignment ("NAME=value"), as a shell or sudo takes it before a command; empty
// for any other word.
QString assignedName(const QString &word)
{
    static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)="));
    const QRegularExpressionMatch match = assignment.match(word);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Whose rights a command runs with, by the user a launcher or the job names.
LaunchJudge::Place::User userNamed(const QString &name)
{
    using User = LaunchJudge::Place::User;
    if (name == QLatin1String("root") || name == QLatin1String("#0") || name == QLatin1String("0"))
        return User::Root;
    const struct passwd *entry = ::getpwuid(::geteuid());
    if (entry && name == QString::fromUtf8(entry->pw_name))
        return User::Scanner;
    return User::Other;
}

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
            else if (name == QLatin1String("--chdir"))
                launch.workingDirectory = value;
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
                else if (c == QLatin1Char('C'))
                    launch.workingDirectory = value;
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
// none. The short options met are added to `seen`, the long ones (without a value) to `seenLong`,
// and the values options take to `values` ("-u" or "--user" to its value, in order).
QStringList afterOptions(const QStringList &arguments, const LauncherOptions &options, QString *seen = nullptr,
                         QStringList *seenLong = nullptr, QList<std::pair<QString, QString>> *values = nullptr)
{
    const auto keep = [values](const QString &option, const QString &value) {
        if (values)
            values->append({option, value});
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            return arguments.mid(i + 1);
        if (argument.size() < 2 || argument.at(0) != QLatin1Char('-'))
            return arguments.mid(i);
        if (options.valueWords.contains(argument)) {
            keep(argument, arguments.value(++i));
            continue;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? argument : argument.left(equals);
            if (seenLong)
                seenLong->append(name);
            if (equals >= 0)
                keep(name, argument.mid(equals + 1));
            else if (options.valueLong.contains(name))
                keep(name, arguments.value(++i));
            continue;
        }
        if (!options.clusters)
            continue;
        for (qsizetype j = 1; j < argument.size(); ++j) {
            if (seen)
                seen->append(argument.at(j));
            if (options.valueShort.contains(argument.at(j))) {
                const QString option = QStringLiteral("-") + argument.at(j);
                keep(option, j + 1 == argument.size() ? arguments.value(++i) : argument.mid(j + 1));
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
    if (launcher == QLatin1String("arch")) {
        QList<std::pair<QString, QString>> values;
        const QStringList command = afterOptions(
            arguments,
            {.valueWords = {QStringLiteral("-arch"), QStringLiteral("-d"), QStringLiteral("-e")}, .clusters = false},
            nullptr, nullptr, &values);
        // "-e NAME=value" sets a variable of what it starts.
        for (const auto &[option, value] : values) {
            if (option == QLatin1String("-e"))
                launch.assigned.append(value.section(QLatin1Char('='), 0, 0));
        }
        return command;
    }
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
        QList<std::pair<QString, QString>> values;
        QStringList command = afterOptions(
            arguments,
            {.valueShort = QStringLiteral("aCcDgpRrTtUu"),
             .valueLong = {QStringLiteral("--user"), QStringLiteral("--other-user"), QStringLiteral("--group"),
                           QStringLiteral("--close-from"), QStringLiteral("--chdir"), QStringLiteral("--chroot"),
                           QStringLiteral("--prompt"), QStringLiteral("--role"), QStringLiteral("--type"),
                           QStringLiteral("--command-timeout"), QStringLiteral("--login-class"),
                           QStringLiteral("--host")}},
            &seen, &seenLong, &values);
        // "-e" edits files with the editor the environment names, "-A" asks a program the
        // environment names for the password, "-R" runs the command inside another root folder:
        // what runs is not what the arguments show.
        if (seen.contains(QLatin1Char('e')) || seenLong.contains(QLatin1String("--edit"))
            || seen.contains(QLatin1Char('A')) || seenLong.contains(QLatin1String("--askpass"))
            || seen.contains(QLatin1Char('R')) || seenLong.contains(QLatin1String("--chroot"))) {
            launch.opaque = true;
            return QStringList();
        }
        launch.user = LaunchJudge::Place::User::Root;
        for (const auto &[option, value] : values) {
            if (option == QLatin1String("-u") || option == QLatin1String("--user"))
                launch.user = userNamed(value);
            else if (option == QLatin1String("-D") || option == QLatin1String("--chdir"))
                launch.workingDirectory = value;
        }
        // Assignments before the command set variables of what it starts.
        while (!command.isEmpty() && !assignedName(command.first()).isEmpty())
            launch.assigned.append(assignedName(command.takeFirst()));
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

using LaunchJudge::Located;

// One of Apple's programs: the file found lies in the folders of the system's sealed volume. A
// name that leads nowhere (nothing runs) is taken as its letters say, unless they climb with "..".
bool isApplesProgram(const Located &at)
{
    if (at.found())
        return LaunchJudge::inApplesFolders(at.real);
    return at.state == Located::State::Missing && LaunchJudge::inApplesFolders(at.named);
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
// Known as the very files at their paths in the system's folders: elsewhere a name says nothing.
bool runsNothingGiven(const Located &at)
{
    static const QStringList plain{QStringLiteral("/usr/bin/true"),
                                   QStringLiteral("/usr/bin/false"),
                                   QStringLiteral("/bin/sleep"),
                                   QStringLiteral("/usr/bin/say"),
                                   QStringLiteral("/usr/bin/afplay"),
                                   QStringLiteral("/usr/bin/killall"),
                                   QStringLiteral("/System/Library/CoreServices/ReportCrash")};
    if (!at.found())
        return at.state == Located::State::Missing && plain.contains(at.named);
    if (!LaunchJudge::inApplesFolders(at.real))
        return false;
    const std::optional<FileIdentity> file = identity(at.real);
    return file && std::any_of(plain.cbegin(), plain.cend(), [&file](const QString &path) {
               const std::optional<FileIdentity> known = identity(path);
               return known && known->device == file->device && known->inode == file->inode;
           });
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

// The kind a file's name gives: an interpreter's, or a developer's interpreter's. It only ever
// shows a job (as a script); a launcher is never known by its name.
QString kindByName(const QString &path)
{
    const QString name = withoutVersion(lastComponent(path)).toLower();
    return interpreter(name) || LaunchJudge::isDevelopersInterpreter(name) ? name : QString();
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

QStringList codeVariables(const QStringList &names, bool interprets)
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
                                       QStringLiteral("SUDO_ASKPASS"),
                                       QStringLiteral("PAGER")};
    QStringList found;
    for (const QString &name : names) {
        // An interpreter or an application reads far more than these (HOME for a shell's start-up
        // files and a user's site folder, TCL_LIBRARY, QT_PLUGIN_PATH, QML_IMPORT_PATH …): for
        // them only the inert are left out.
        if ((loaders.contains(name) || name.startsWith(QLatin1String("DYLD_"))
             || name.startsWith(QLatin1String("BASH_FUNC_")) || (interprets && !LaunchJudge::isInert(name)))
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
                LaunchItem item = unreadableItem(path, folder.scope);
                item.isPastBudget = true;
                items.append(std::move(item));
                continue;
            }
            --filesLeft;
            // launchd follows a link to its job's file, so the review does too.
            const qint64 limit = std::min(launchPlistLimit, bytesLeft);
            const UntrustedFile::Result read = UntrustedFile::read(path, limit, UntrustedFile::Links::Follow);
            if (read.problem == UntrustedFile::Problem::TooLarge) {
                qCWarning(lcSystem).noquote() << "launch item" << path << "not read:" << read.error;
                LaunchItem item = unreadableItem(path, folder.scope);
                // Over a limit the budget had lowered, it may be a list of ordinary size.
                item.isPastBudget = limit < launchPlistLimit;
                item.isTooLarge = !item.isPastBudget;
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
    // Where and as whom launchd starts it: its working folder, its own PATH, its user.
    LaunchJudge::Place place;
    place.workingDirectory = PropertyList::string(plist, QStringLiteral("WorkingDirectory"));
    QStringList variables;
    if (const auto environment = PropertyList::dictionary(plist, QStringLiteral("EnvironmentVariables"))) {
        variables = environment->keys();
        // An empty entry is the working folder, as execvp reads it.
        if (const auto path = PropertyList::string(*environment, QStringLiteral("PATH"))) {
            place.searchPath.clear();
            for (const QString &folder : path->split(QLatin1Char(':')))
                place.searchPath.append(folder.isEmpty() ? QStringLiteral(".") : folder);
        }
    }
    const std::optional<QString> userName = PropertyList::string(plist, QStringLiteral("UserName"));
    if (userName)
        place.user = userNamed(*userName);
    else if (scope == LaunchItem::Scope::Daemon)
        place.user = LaunchJudge::Place::User::Root;
    const std::optional<QString> programKey = PropertyList::string(plist, QStringLiteral("Program"));
    Program found = programAt(programKey, arguments, place, identify);
    // launchd runs it inside another root folder: what the names lead to there is not looked at.
    if (plist.contains(QStringLiteral("RootDirectory")) && found.path) {
        found.path = found.runs;
        found.state = Located::State::Unexaminable;
        found.isScript = true;
        found.showsCommand = true;
    }
    item.codeVariables = codeVariables(variables + found.environment, found.interprets);

    // The signature of the file that runs, as it was while it was judged.
    const auto judged = [&signerOf, &found](const QString &path) {
        const std::optional<FileIdentity> before = found.runsAt.found() ? identity(found.runsAt.real) : std::nullopt;
        const Signer signer = signerOf(signedCode(path));
        if (found.runsAt.found() && identity(found.runsAt.real) != before)
            return Signer(Signer::Kind::Unexaminable);
        return signer;
    };

    // Every list of these folders is a third party's (Apple's own lie in /System/Library), so one
    // of Apple's programs it starts elsewhere, a copy under Apple's signature, runs what it is told.
    std::optional<Signer> programSigner;
    if (!found.isScript && found.path && found.path->startsWith(QLatin1Char('/'))
        && found.state != Located::State::Unexaminable) {
        programSigner = judged(*found.path);
        if (programSigner->kind == Signer::Kind::Apple && !isApplesProgram(found.runsAt)) {
            found.isScript = true;
            found.showsCommand = true;
        }
    }
    // A script that is gone is a harmless leftover only when nothing else of the job runs code: no
    // variable that loads code, and an interpreter that is what it is called by Apple's word or by
    // its bytes (a developer can sign anything under any name).
    if (found.isScript && found.path && *found.path != found.runs && found.state == Located::State::Missing
        && (!item.codeVariables.isEmpty()
            || (!(found.runsAt.found() && LaunchJudge::inSystemFolder(found.runsAt.real))
                && signerOf(signedCode(found.runs)).kind == Signer::Kind::Developer))) {
        found.path = found.runs;
        found.state = found.runsAt.state;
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

    // Gone only when the kernel says so; what cannot be looked at is said to be so.
    if (!item.program)
        item.signer = Signer::Kind::Missing;
    else if (found.state == Located::State::Unexaminable)
        item.signer = Signer::Kind::Unexaminable;
    else if (!item.program->startsWith(QLatin1Char('/')))
        item.signer = Signer::Kind::Missing;
    else if (item.isScript)
        item.signer =
            found.state == Located::State::Found || signerOf(signedCode(*item.program)).kind != Signer::Kind::Missing
                ? Signer::Kind::Unsigned
                : Signer::Kind::Missing;
    else
        item.signer = programSigner ? *programSigner : judged(*item.program);

    item.runsAtLogin = PropertyList::boolean(plist, QStringLiteral("RunAtLoad")).value_or(false);
    item.disabled = PropertyList::boolean(plist, QStringLiteral("Disabled")).value_or(false);
    item.ownerName = ownerName(item.label, item.program, item.signer);
    return item;
}

QString knownProgram(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const Located at = LaunchJudge::locate(path, {});
    if (!at.found())
        return {};
    // Its signature says what it is only when it holds: Apple's, by the identifier Apple gave it
    // or by its name on the system's sealed volume; a developer's, only for an interpreter that
    // developer is known to make. The identifier is read first, so that only a program that names
    // an interpreter or launcher is checked.
    const QString code = signedCode(at.real);
    std::optional<CodeSigning::StaticCode> staticCode;
    CodeSigning::SigningInformation information;
    if (CodeSigning::createStaticCode(code, staticCode) == CodeSigning::errSecSuccess && staticCode
        && CodeSigning::copySigningInformation(*staticCode, information) == CodeSigning::errSecSuccess
        && information.identifier) {
        const QString byIdentifier = namedByIdentifier(*information.identifier);
        const bool apple = information.identifier->startsWith(QLatin1String("com.apple."));
        if (!byIdentifier.isEmpty() && apple) {
            if (CodeCheck::signer(code).kind == Signer::Kind::Apple)
                return byIdentifier;
        } else if (!apple && !LaunchJudge::inApplesFolders(at.real)) {
            const Signer signer = CodeCheck::signer(code);
            if (signer.kind == Signer::Kind::Developer) {
                const QString family = LaunchJudge::developersInterpreter(signer.name, *information.identifier);
                if (!family.isEmpty())
                    return family;
            }
        }
    }
    // On the system's sealed volume a file is what its name says, as long as no one else's
    // signature says otherwise (only Apple writes there: its own programs are Apple's, the
    // simulated Mac's are unsigned).
    if (LaunchJudge::inApplesFolders(at.real)) {
        const QString byName = namedByIdentifier(lastComponent(at.real));
        if (!byName.isEmpty()) {
            const Signer::Kind kind = CodeCheck::signer(code).kind;
            if (kind == Signer::Kind::Apple || kind == Signer::Kind::Unsigned)
                return byName;
        }
    }
    return copyOf(at.real);
}

Program program(const std::optional<QString> &programKey, const QStringList &arguments, const QStringList &searchPath,
                const std::function<QString(const QString &)> &identify)
{
    LaunchJudge::Place place;
    place.searchPath = searchPath;
    return programAt(programKey, arguments, place, identify);
}

Program programAt(const std::optional<QString> &programKey, const QStringList &arguments,
                  const LaunchJudge::Place &place, const std::function<QString(const QString &)> &identify)
{
    Program found;
    const std::optional<QString> first =
        programKey ? programKey : (arguments.isEmpty() ? std::nullopt : std::optional<QString>(arguments.first()));
    if (!first)
        return found;

    QStringList argv = arguments.isEmpty() ? QStringList{*first} : arguments;
    LaunchJudge::Place here = place;
    Located at = LaunchJudge::locate(*first, here);
    // What the program is: what the file found is, by its signature or content; its name alone
    // only ever makes it an interpreter, which shows the job.
    const auto kindOf = [&identify](const Located &at) {
        if (at.state == Located::State::Unexaminable)
            return QString();
        QString kind = kindByName(at.named);
        if (kind.isEmpty() && at.found())
            kind = kindByName(at.real);
        if (kind.isEmpty() && identify)
            kind = identify(at.named);
        return kind;
    };
    QString kind = kindOf(at);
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
        if (launch.searchPath)
            here.searchPath = *launch.searchPath;
        if (launch.workingDirectory)
            here.workingDirectory = launch.workingDirectory;
        if (launch.user)
            here.user = *launch.user;
        at = LaunchJudge::locate(argv.first(), here);
        kind = kindOf(at);
    }
    found.path = at.shown();
    found.runs = *found.path;
    found.runsAt = at;
    found.state = at.state;
    found.command = argv;
    found.environment = launch.assigned;
    // An application reads what its environment names as much as an interpreter does.
    found.interprets = appBundle(at.found() ? at.real : at.named).has_value();

    if (at.state == Located::State::Unexaminable) {
        // Nothing to judge: said to be so, with the command that names it.
        found.showsCommand = true;
        return found;
    }
    if (const Interpreter *options = interpreter(kind)) {
        found.isScript = true;
        found.interprets = true;
        // Only a script file it runs as its first operand stands for it; code from an option or
        // from standard input leaves the interpreter itself as what runs.
        if (launch.argumentsKnown) {
            bool loadsCode = false;
            if (const std::optional<QString> script = scriptOf(*options, argv, loadsCode)) {
                // A script that is gone leaves nothing to run only when the interpreter found is
                // what it is called (its signature or content vouches for it) and nothing it was
                // given loads code of its own. A program merely named like one runs whatever it
                // holds. An interpreter of the system's folders that is gone runs nothing either.
                const Located file = LaunchJudge::locate(*script, here);
                const bool vouched =
                    at.found() ? identify && !identify(at.named).isEmpty()
                               : at.state == Located::State::Missing
                                     && (!at.named.contains(QLatin1Char('/')) || LaunchJudge::inSystemFolder(at.named)
                                         || (identify && !identify(at.named).isEmpty()));
                if (file.state != Located::State::Missing || (vouched && !loadsCode)) {
                    found.path = file.shown();
                    found.state = file.state;
                }
            }
        }
    } else if (LaunchJudge::isDevelopersInterpreter(kind)) {
        // It runs what it is given in any form ("pwsh FILE", "java -jar", "deno run", Blender's
        // "-P"): shown with its command.
        found.isScript = true;
        found.interprets = true;
    } else if (launch.opaque) {
        found.isScript = true;
    } else if (startsNothing) {
        // A launcher told to start nothing runs nothing.
    } else if (isApplesProgram(at)) {
        // One of Apple's programs runs what it is told to, unless it is known to run nothing.
        found.isScript = !runsNothingGiven(at);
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
    return LaunchJudge::onSealedVolume(*judged);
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
