// The caller's terminal stays outside the sandbox: a pseudo-terminal of the sandbox's own devpts
// stands in for it and the launcher relays between the two, as container runtimes do. Nothing inside holds a
// descriptor of the caller's terminal or has it as controlling terminal, so nothing inside can push
// input into it (TIOCSTI) or read what the caller types after the sandbox ended.
#include "launcher.h"

#include <fcntl.h>
#include <linux/keyctl.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

namespace macsim {

Terminal::Terminal()
{
    for (int fd = 0; fd <= 2; ++fd) {
        isTerminal_[fd] = ::isatty(fd) == 1;
        if (isTerminal_[fd] && reference_ < 0)
            reference_ = fd;
    }
    hostOut_ = isTerminal_[1] ? 1 : isTerminal_[2] ? 2 : -1;
}

void Terminal::open(uid_t uid, gid_t gid)
{
    // The sandbox's root may have mounted anything at /dev/pts: only a multiplexer of a devpts file
    // system (character device 5:2) is taken, and opening never blocks.
    Fd master(::open("/dev/pts/ptmx", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    struct statfs fs {};
    if (!master.valid() || ::fstat(master.get(), &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) != 5
        || minor(st.st_rdev) != 2 || ::fstatfs(master.get(), &fs) != 0 || fs.f_type != DEVPTS_SUPER_MAGIC
        || ::unlockpt(master.get()) != 0)
        fail("no pseudo-terminal for the command in the sandbox's /dev/pts");
    slave_.reset(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_.valid())
        failErrno("no pseudo-terminal for the command in the sandbox's /dev/pts");
    if (::fchown(slave_.get(), uid, gid) != 0 || ::fchmod(slave_.get(), 0620) != 0)
        failErrno("cannot hand the pseudo-terminal to the sample user");
    master_ = std::move(master);

    // The command's terminal starts with the caller's settings and window size.
    termios settings{};
    if (::tcgetattr(reference_, &settings) == 0)
        ::tcsetattr(slave_.get(), TCSANOW, &settings);
    windowChanged();
}

void Terminal::enterSandbox()
{
    if (!slave_.valid())
        return;
    for (int fd = 0; fd <= 2; ++fd)
        if (isTerminal_[fd] && ::dup2(slave_.get(), fd) < 0)
            failErrno("dup2");
    slave_.reset();
    master_.reset();
}

void Terminal::startRelay()
{
    if (!active())
        return;
    // Input is relayed only from a terminal whose foreground the launcher is; a launcher in the
    // background leaves the caller's input to the caller.
    if (isTerminal_[0] && ::tcgetpgrp(0) == ::getpgrp()) {
        hostIn_ = 0;
        if (::tcgetattr(0, &saved_) == 0) {
            termios raw = saved_;
            ::cfmakeraw(&raw);
            raw_ = ::tcsetattr(0, TCSADRAIN, &raw) == 0;
        }
    }
}

void Terminal::windowChanged()
{
    winsize size{};
    if (active() && ::ioctl(reference_, TIOCGWINSZ, &size) == 0)
        ::ioctl(master_.get(), TIOCSWINSZ, &size);
}

void Terminal::addPollEntries(std::vector<pollfd> &fds)
{
    if (!active())
        return;
    if (hostIn_ >= 0 && pending_.empty())
        fds.push_back({hostIn_, POLLIN, 0});
    if (masterOpen_)
        fds.push_back({master_.get(), short(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0});
}

namespace {

// What the command wrote, to the caller. The caller's descriptors keep their flags (they are shared
// with the caller's shell), so this write may block, as any write to a terminal does.
void passOn(int master, int hostOut, bool &open)
{
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0) { // EIO: every descriptor of the sandbox's end is closed
            open = false;
            return;
        }
        if (hostOut >= 0)
            writeAll(hostOut, buffer, size_t(n));
    }
}

} // namespace

void Terminal::handle(const std::vector<pollfd> &fds)
{
    for (const pollfd &entry : fds) {
        if (!entry.revents)
            continue;
        if (entry.fd == hostIn_ && hostIn_ >= 0) {
            char buffer[4096];
            ssize_t n = ::read(hostIn_, buffer, sizeof buffer);
            if (n > 0)
                pending_.append(buffer, size_t(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                hostIn_ = -1; // the caller's terminal went away
        } else if (entry.fd == master_.get()) {
            if (entry.revents & (POLLIN | POLLHUP | POLLERR))
                passOn(master_.get(), hostOut_, masterOpen_);
        }
    }
    while (!pending_.empty() && masterOpen_) {
        ssize_t n = ::write(master_.get(), pending_.data(), pending_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            pending_.clear();
        if (n <= 0)
            break;
        pending_.erase(0, size_t(n));
    }
}

void Terminal::finish()
{
    if (!active())
        return;
    if (masterOpen_)
        passOn(master_.get(), hostOut_, masterOpen_);
    if (raw_)
        ::tcsetattr(0, TCSADRAIN, &saved_);
    raw_ = false;
    master_.reset();
}

void detachFromTerminal()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::isatty(fd) != 1)
            continue;
        Fd null(::open("/dev/null", O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!null.valid() || ::dup2(null.get(), fd) < 0)
            failErrno("cannot leave the terminal");
    }
}

void joinFreshSessionKeyring()
{
    // An anonymous keyring, new for this process: never the caller's (login shells have one).
    if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 && errno != ENOSYS)
        failErrno("cannot make a session keyring of its own");
}

} // namespace macsim
