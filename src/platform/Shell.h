#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <QCoroTask>

// Runs a command-line tool as a child process and hands back its status and both outputs whole.
namespace Shell {

struct Result {
    // The child's exit status; -1 when it did not start; the signal's number when a signal ended
    // it; 15 whenever the time limit ended it.
    int status = 0;
    QString out; // standard output, UTF-8 with invalid bytes replaced by U+FFFD; at most outputCap bytes
    QString err; // standard error likewise; the start error's text when the child did not start
    // The child ran and ended by itself with an exit status: false when it did not start, or a
    // signal, the time limit or the output cap ended it (its output may then be cut short).
    bool exited = true;
    QByteArray outBytes{}; // standard output as the tool wrote it, instead of `out` when asked for

    bool operator==(const Result &) const = default;
};

// Seconds between SIGTERM and SIGKILL at the time limit, and how long the pipes are still read
// after the child has ended (a process it left behind may hold them open).
inline constexpr double defaultGrace = 2.0;

// Bytes kept of each output stream. A child that writes more is ended as at the time limit: the
// call returns status 15, the output up to the cap, and an `err` whose last line names the cap.
inline constexpr qsizetype outputCap = 64 * 1024 * 1024;

// How standard output is handed over: decoded into `out`, or as written into `outBytes` (for a
// large output that its reader decodes field by field).
enum class Output { Text, Bytes };

// Runs `path` with `args` (one argument each, no shell) in the background; the caller is suspended,
// not blocked. Environment, working directory and standard input are inherited. Never fails.
QCoro::Task<Result> run(QString path, QStringList args, double timeout = 90, Output output = Output::Text);

// Runs /usr/bin/osascript with "-e", the script, then `args`: the script's `on run argv` handler
// receives `args` in order.
QCoro::Task<Result> osascript(QString script, QStringList args = {}, double timeout = 180,
                              Output output = Output::Text);

// The argument list that osascript() passes to /usr/bin/osascript.
QStringList osascriptArguments(const QString &script, const QStringList &args);

// The synchronous body of run(): blocks the calling thread until the child has ended and both
// pipes are drained (or given up after the grace). Callable from any thread.
Result runBlocking(const QString &path, const QStringList &args, double timeout = 90, double grace = defaultGrace,
                   Output output = Output::Text);

// The program is ending: every child still running, with whatever its process group holds, is
// ended now (SIGTERM, then SIGKILL after a short grace), and no tool starts any more (status -1).
// Work that must finish first holds the quit until it is done; what is left here only reads.
// Callable from any thread; waits at most about a second.
void endAll();

// UTF-8 as `out` holds it: every ill-formed part replaced by one U+FFFD per maximal subpart, a
// leading byte order mark kept.
QString decodeUtf8(QByteArrayView bytes);

} // namespace Shell
