// macsim-admin: runs a shell script as the simulated Mac's root through the sandbox's broker.
#include "common.h"
#include "protocol.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace macsim;

namespace {

// Sends one script over a Unix socket to the administrator broker and replays the frames that come
// back. The script comes from the argument or from stdin and goes out as a single request; output
// frames are then copied to the matching stream until an exit frame supplies this program's
// status. Failures of the exchange itself use this constant, so a script that exits with 125 looks
// the same to the caller.
constexpr int kNoBroker = 125;

const char kUsage[] =
    "Usage: macsim-admin SCRIPT\n"
    "       macsim-admin -        (the script is read from stdin)\n"
    "Runs /bin/sh -c SCRIPT as the root of the simulated Mac (uid 0 inside, cwd /), when the state\n"
    "file /private/var/macsim/state/admin/password says \"given\". The script's stdout and stderr\n"
    "appear on this program's, and its exit status is this program's. Status 1 with \"User canceled.\"\n"
    "when the password was not given; 125 when there is no broker (not inside a simulated Mac).\n"
    "MACSIM_ADMIN_SOCKET overrides the socket path.\n";

} // namespace

int main(int argc, char **argv)
{
    setProgramName("macsim-admin");
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        writeAll(argc == 2 ? STDOUT_FILENO : STDERR_FILENO, kUsage);
        return argc == 2 ? 0 : kLaunchFailed;
    }
    std::string script = argv[1];
    if (script == "-") {
        script.clear();
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0)
            script.append(buffer, size_t(n));
        if (n < 0)
            failErrno("reading the script", kNoBroker);
    }
    if (script.size() > admin::kMaxScript)
        fail("the script is too long", kNoBroker);

    // If the broker goes away while the script is being sent, the write fails with an error that
    // can be reported, instead of SIGPIPE ending the program silently.
    signal(SIGPIPE, SIG_IGN);
    const char *path = std::getenv("MACSIM_ADMIN_SOCKET");
    // An empty variable counts as unset.
    if (!path || !*path)
        path = kAdminSocket;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too, since the strcpy below also writes the
    // terminating null.
    if (std::strlen(path) >= sizeof address.sun_path)
        fail(std::string("socket path too long: ") + path, kNoBroker);
    std::strcpy(address.sun_path, path);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        failErrno(std::string("no administrator broker at ") + path, kNoBroker);
    if (!admin::sendRequest(fd.get(), script))
        failErrno("sending the script", kNoBroker);

    char type;
    std::string payload;
    while (admin::receiveFrame(fd.get(), type, payload)) {
        switch (type) {
        case admin::Stdout:
            writeAll(STDOUT_FILENO, payload);
            break;
        case admin::Stderr:
            writeAll(STDERR_FILENO, payload);
            break;
        case admin::Exit:
            // Only the exit frame ends the loop normally, so output sent before it has already
            // been written.
            return int(admin::decode32(payload) & 0xff);
        default:
            fail("unexpected reply from the broker", kNoBroker);
        }
    }
    fail("the broker closed the connection", kNoBroker);
}
