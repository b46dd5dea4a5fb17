// The administrator broker: runs "/bin/sh -c SCRIPT" as the sandbox's root for processes of this
// sandbox, when the simulated Mac says the administrator password was given.
#include "launcher.h"
#include "protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

// Serves administrator requests, one forked process per connection. openAdminSocket makes the
// listening socket and runBroker accepts on it; each child reads a script, checks the caller and
// the password state, and runs the shell in a further child. Output travels back as frames while
// the script runs, and a status frame closes the exchange. Clients share no state but the sandbox
// description, which each child gets as its own copy through fork.
extern char **environ;

namespace macsim {

namespace {

// The message goes first because the client stops reading at the status frame.
void refuse(int client, const std::string &message)
{
    admin::sendFrame(client, admin::Stderr, message + "\n");
    admin::sendStatus(client, 1);
}

// Read anew for each request, so a changed state counts from the next one. A file that can't be
// read means not given.
bool passwordGiven()
{
    std::string state;
    return readFile(kAdminPasswordState, state, 256) && trim(state) == "given";
}

std::vector<std::string> rootEnvironment(const Sandbox &sandbox)
{
    std::vector<std::string> result;
    for (const std::string &entry : sandbox.environment) {
        std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "USER" && name != "LOGNAME")
            result.push_back(entry);
    }
    if (sandbox.fullIdRange) {
        result.insert(result.end(), {"HOME=/var/root", "USER=root", "LOGNAME=root"});
    } else {
        // Without the full id range the three variables keep the sandbox's own values.
        for (const char *name : {"HOME", "USER", "LOGNAME"})
            result.push_back(std::string(name) + "=" + environmentValue(sandbox.environment, name));
    }
    return result;
}

// Returns 126 when the pipes, the fork or the child's setup fail, and 127 when the shell can't be
// executed.
int runScript(int client, const std::string &script, const Sandbox &sandbox)
{
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return 126;
    pid_t pid = ::fork();
    if (pid < 0)
        return 126;
    if (pid == 0) {
        ::setpgid(0, 0);
        // An ignored signal stays ignored across exec, and runBroker ignores SIGPIPE; without this
        // reset, writers in the script's pipelines would not be ended by it.
        signal(SIGPIPE, SIG_DFL);
        Fd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!null.valid() || ::dup2(null.get(), 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0
            || ::chdir("/") != 0)
            _exit(126);
        std::vector<std::string> env = rootEnvironment(sandbox);
        std::vector<char *> envp;
        for (std::string &entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        ::execle("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr), envp.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Fd outFd(out[0]), errFd(err[0]);

    pollfd fds[3] = {{outFd.get(), POLLIN, 0}, {errFd.get(), POLLIN, 0}, {client, POLLIN, 0}};
    // Counts the two output pipes, not the client. A pipe ends only when its last writer closes
    // it, so a background process that kept the script's stdout holds this loop open.
    int open = 2;
    bool clientGone = false;
    while (open > 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The client sends nothing after its request: anything readable means it went away.
        if (fds[2].revents && !clientGone) {
            clientGone = true;
            ::kill(-pid, SIGKILL);
            // poll skips negative descriptors; a closed connection would otherwise stay readable
            // and make the loop spin.
            fds[2].fd = -1;
        }
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents)
                continue;
            char buffer[16384];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            // Once the client is gone, output is still drained but dropped, until both pipes end.
            if (!clientGone
                && !admin::sendFrame(client, i == 0 ? admin::Stdout : admin::Stderr,
                                     std::string_view(buffer, size_t(n)))) {
                clientGone = true;
                ::kill(-pid, SIGKILL);
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A script that exits with 3 gives 3; one ended by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void serve(int client, const Sandbox &sandbox)
{
    std::string script;
    if (!admin::receiveRequest(client, script))
        return;
    // A process of another pid namespace (the host, another sandbox) shows up as pid 0.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        return refuse(client, "macsim-admin: refused: the caller is not a process of this sandbox");
    if (!passwordGiven())
        return refuse(client, "User canceled.");
    // runScript returns after the last output has been relayed, so the status is the final frame.
    admin::sendStatus(client, runScript(client, script, sandbox));
}

} // namespace

int openAdminSocket()
{
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kAdminSocket, sizeof address.sun_path - 1);
    ::unlink(kAdminSocket);
    // bind fails on an existing path, hence the unlink before it. Connecting needs write
    // permission on the socket file, so mode 0666 admits every user; serve decides whom to refuse.
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::chmod(kAdminSocket, 0666) != 0 || ::listen(fd.get(), 64) != 0) {
        warn(std::string("no administrator broker at ") + kAdminSocket + ": " + std::strerror(errno));
        return -1;
    }
    return fd.release();
}

void runBroker(int listenFd, const Sandbox &sandbox)
{
    // Out of the terminal's process group: Ctrl-C is meant for the command, not for the broker;
    // and no descriptor of the sandbox's terminal for the scripts' processes.
    ::setpgid(0, 0);
    detachFromTerminal();
    // The signal mask passes through fork and exec, so signals blocked here would stay blocked in
    // the scripts.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGCHLD, SIG_IGN); // the per-client processes reap themselves
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
        int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                continue;
            failErrno("administrator broker");
        }
        // If fork fails, the parent just closes the connection, and the client sees it end without
        // a status.
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(listenFd);
            // While SIGCHLD is ignored the kernel discards exit statuses, and the waitpid in
            // runScript would fail and leave status at 0.
            signal(SIGCHLD, SIG_DFL);
            serve(client, sandbox);
            _exit(0);
        }
        ::close(client);
    }
}

} // namespace macsim
