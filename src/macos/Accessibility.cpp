#include "Accessibility.h"

#include "Fd.h"
#include "Simulation.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Accessibility {

bool isTrusted()
{
    // A missing state becomes an empty string and so counts as not trusted, like any value but
    // "yes".
    return Simulation::state(QStringLiteral("accessibility"), QStringLiteral("trusted")).value_or(QString())
           == QLatin1String("yes");
}

bool isTrustedWithPrompt()
{
    // Read once, before the event is recorded, so the caller gets the state that caused the
    // prompt.
    const bool trusted = isTrusted();
    if (!trusted)
        Simulation::appendEvent(QStringLiteral("accessibility"), QStringLiteral("prompt"));
    return trusted;
}

namespace {

// What a stand-in application answered: "AXApplication" or "error N"; anything else is a failure.
int parseAnswer(const QByteArray &line)
{
    if (line == "AXApplication")
        return success;
    if (line.startsWith("error ")) {
        bool ok = false;
        // Skips the six characters of "error ", so "error -5" gives -5. A number equal to the
        // success code is refused, so an error line can't pass for success.
        const int number = line.mid(6).toInt(&ok);
        if (ok && number != success)
            return number;
    }
    return failure;
}

} // namespace

int copyRole(qint32 pid, float timeoutSeconds)
{
    // Each stand-in application listens on an abstract socket named after its process id; a
    // process without one has no accessibility element.
    if (pid <= 0)
        return invalidElement;
    const Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return failure;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = "macsim-ax/" + QByteArray::number(pid);
    // The zero byte left at sun_path[0] selects Linux's abstract namespace. Such names are not
    // null-terminated, so the length must be exact: pid 42 gives a 12-byte name, plus 1 for the
    // leading zero.
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), length) != 0)
        return invalidElement;
    // MSG_NOSIGNAL turns a peer that has hung up into an error return instead of a SIGPIPE that
    // would end the process.
    if (::send(socket.get(), "AXRole\n", 7, MSG_NOSIGNAL) != 7)
        return invalidElement;

    using Clock = std::chrono::steady_clock;
    // Bounded before the conversion to clock ticks, which a huge or non-finite value would
    // overflow.
    const double seconds = std::isfinite(timeoutSeconds) ? std::clamp(double(timeoutSeconds), 0.0, 3600.0) : 0.0;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // An answer is one short line; more than this is garbage.
    constexpr qsizetype limit = 64;
    QByteArray reply;
    for (;;) {
        // Recomputed each round, so interrupted calls and partial replies don't extend the total
        // wait. Less than a millisecond left truncates to 0 and counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return cannotComplete;
        pollfd wait{socket.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left, 1000 * 3600)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready == 0 ? cannotComplete : failure;
        char buffer[limit];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return failure; // closed without an answer
        // A stream may deliver the line in pieces, "AXAppl" then "ication\n", so they are joined
        // before the newline is sought.
        reply.append(buffer, got);
        if (const qsizetype end = reply.indexOf('\n'); end >= 0)
            return parseAnswer(reply.left(end));
        if (reply.size() > limit)
            return failure;
    }
}

} // namespace Accessibility
