// The stand-in application: a real process whose executable lies inside an .app bundle
// (X.app/Contents/MacOS/<exe>). It runs until a signal ends it; on SIGTERM it does what the state
// file quit/<bundle id> says, read at that moment: "quit", "ignore" or "delay N" (quit after N
// seconds); without one (or with another value), what the bundle's Info.plist key
// MacsimTermination says: quit (default), ignore, or delay (quit after MacsimTerminationDelay
// seconds). For the speed figures it can hold anonymous memory (MacsimResidentBytes) and keep
// processor time busy (MacsimBusyPercent, percent of one core; above 100 on several threads).
// It answers accessibility questions on the abstract Unix socket "macsim-ax/<pid>" as the state
// ax/<bundle id>, read per question, says: "answer" (default), "silent" (never answers, and
// SIGTERM is ignored whatever quit/<bundle id> says, as with a hung main loop) or "error N".

#include "MacsimTool.h"
#include "PropertyList.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum class Termination { Quit, Ignore, Delay };

struct Answer {
    Termination termination = Termination::Quit;
    double delaySeconds = 1.0;
};

struct Bundle {
    std::string identifier;
    Answer answer; // from the Info.plist
    double residentBytes = 0;
    double busyPercent = 0;
};

double clampedDelay(double seconds) { return std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0) : 0.0; }

// Inside a simulated Mac, or on the host where a test points MACSIM_ROOT at a tree.
bool simulated() { return macsim::insideSimulatedMac() || !macsim::dataRoot().empty(); }

// The state quit/<bundle id>, read when SIGTERM comes: "quit", "ignore", "delay N" (N seconds,
// decimal). Anything else, "refused" included (the sender's matter: RunningApplications sends
// nothing then), or no file: the Info.plist's answer.
Answer answerTo(const Bundle &bundle)
{
    if (bundle.identifier.empty() || !simulated())
        return bundle.answer;
    const auto state = macsim::state("quit", bundle.identifier);
    if (!state)
        return bundle.answer;
    if (*state == "quit")
        return {Termination::Quit, 0.0};
    if (*state == "ignore")
        return {Termination::Ignore, 0.0};
    if (state->rfind("delay", 0) == 0) {
        const std::string number = state->substr(5);
        if (!number.empty() && (number[0] == ' ' || number[0] == '\t')) {
            char *end = nullptr;
            const double seconds = std::strtod(number.c_str(), &end);
            if (end != number.c_str() && *end == '\0')
                return {Termination::Delay, clampedDelay(seconds)};
        }
    }
    return bundle.answer;
}

// Anything missing or unreadable leaves the defaults: an app that quits when asked.
Bundle readBundle()
{
    Bundle bundle;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return bundle;
    const auto macos = exe.parent_path();
    const auto contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents"
        || contents.parent_path().extension() != ".app")
        return bundle;

    const auto parsed = PropertyList::readFile(QString::fromStdString((contents / "Info.plist").string()));
    if (!parsed.ok())
        return bundle;
    if (const auto id = PropertyList::string(parsed.value, QStringLiteral("CFBundleIdentifier")))
        bundle.identifier = id->toStdString();
    const auto termination = PropertyList::string(parsed.value, QStringLiteral("MacsimTermination"));
    if (termination == QLatin1String("ignore"))
        bundle.answer.termination = Termination::Ignore;
    else if (termination == QLatin1String("delay"))
        bundle.answer.termination = Termination::Delay;
    if (const auto delay = PropertyList::real(parsed.value, QStringLiteral("MacsimTerminationDelay")))
        bundle.answer.delaySeconds = clampedDelay(*delay);
    if (const auto bytes = PropertyList::real(parsed.value, QStringLiteral("MacsimResidentBytes")))
        bundle.residentBytes = *bytes;
    if (const auto percent = PropertyList::real(parsed.value, QStringLiteral("MacsimBusyPercent")))
        bundle.busyPercent = *percent;
    return bundle;
}

// Anonymous memory, every page written so that it is resident; at most 4 GiB.
void holdMemory(double bytes)
{
    if (!std::isfinite(bytes) || bytes < 1)
        return;
    const size_t size = size_t(std::min(bytes, 4.0 * 1024 * 1024 * 1024));
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    for (size_t at = 0; at < size; at += size_t(page > 0 ? page : 4096))
        static_cast<volatile char *>(memory)[at] = 1;
}

// Threads that together keep `percent` of one core busy: each spins for its share of every
// 100 ms and sleeps the rest. At most 16 cores.
void keepBusy(double percent)
{
    if (!std::isfinite(percent) || percent <= 0)
        return;
    percent = std::min(percent, 1600.0);
    const int threads = int(std::ceil(percent / 100));
    const double share = percent / 100 / threads;
    for (int i = 0; i < threads; ++i) {
        std::thread([share] {
            using clock = std::chrono::steady_clock;
            const auto period = std::chrono::milliseconds(100);
            const auto busy = std::chrono::duration_cast<clock::duration>(period * share);
            for (auto start = clock::now();; start += period) {
                while (clock::now() - start < busy) {
                }
                std::this_thread::sleep_until(start + period);
            }
        }).detach();
    }
}

enum class AxMode { Answer, Silent, Error };

struct AxState {
    AxMode mode = AxMode::Answer;
    long error = 0;
};

AxState axState(const Bundle &bundle)
{
    if (bundle.identifier.empty() || !simulated())
        return {};
    const auto state = macsim::state("ax", bundle.identifier);
    if (!state || *state == "answer")
        return {};
    if (*state == "silent")
        return {AxMode::Silent, 0};
    if (state->rfind("error ", 0) == 0) {
        char *end = nullptr;
        const long number = std::strtol(state->c_str() + 6, &end, 10);
        if (end != state->c_str() + 6 && *end == '\0')
            return {AxMode::Error, number};
    }
    return {};
}

// One question per connection: a line (at most 64 bytes read), then the answer "AXApplication" or
// "error N"; silent, it holds the connection until the asker gives up.
void answerQuestion(const Bundle &bundle, int connection)
{
    char request[64];
    const ssize_t got = ::recv(connection, request, sizeof request, 0);
    if (got > 0) {
        const AxState state = axState(bundle);
        if (state.mode == AxMode::Silent) {
            while (::recv(connection, request, sizeof request, 0) > 0) {
            }
        } else {
            const std::string reply =
                state.mode == AxMode::Error ? "error " + std::to_string(state.error) + "\n" : "AXApplication\n";
            (void)!::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
    ::close(connection);
}

void serveAccessibility(const Bundle &bundle)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "macsim-ax/" + std::to_string(::getpid());
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), length) != 0 || ::listen(listener, 16) != 0) {
        ::close(listener);
        return;
    }
    std::thread([bundle, listener] {
        for (;;) {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            std::thread(answerQuestion, bundle, connection).detach();
        }
    }).detach();
}

void record(const Bundle &bundle, const char *action)
{
    if (simulated())
        macsim::appendEvent("app", action, {bundle.identifier});
}

timespec remaining(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

int main()
{
    // Blocked before anything else, so a signal sent right after the start is not lost.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, sig);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    const Bundle bundle = readBundle();
    holdMemory(bundle.residentBytes);
    // The threads inherit the blocked stop signals: only the main thread waits for them.
    keepBusy(bundle.busyPercent);
    serveAccessibility(bundle);
    record(bundle, "started");

    for (;;) {
        const int sig = sigwaitinfo(&stopSignals, nullptr);
        if (sig < 0)
            continue; // EINTR
        if (sig != SIGTERM)
            break;
        // A hung main loop never gets to the quit request.
        if (axState(bundle).mode == AxMode::Silent)
            continue;
        const Answer answer = answerTo(bundle);
        if (answer.termination == Termination::Quit)
            break;
        if (answer.termination == Termination::Ignore)
            continue;

        // Delay: further SIGTERMs change nothing; SIGINT or SIGHUP end it at once.
        const auto deadline = std::chrono::steady_clock::now()
                              + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(answer.delaySeconds));
        for (;;) {
            const timespec left = remaining(deadline);
            if (left.tv_sec == 0 && left.tv_nsec == 0)
                break;
            const int next = sigtimedwait(&stopSignals, nullptr, &left);
            if (next < 0 && errno == EAGAIN)
                break;
            if (next == SIGINT || next == SIGHUP)
                break;
        }
        break;
    }

    record(bundle, "quit");
    return 0;
}
