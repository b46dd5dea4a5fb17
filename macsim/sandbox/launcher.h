// Parts of the sandbox launcher shared between its source files.
#pragma once

#include "common.h"

#include <poll.h>
#include <sys/resource.h>
#include <termios.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace macsim {

// What the command line asked for.
struct Options {
    std::string tree;     // real path of the Mac-shaped tree
    std::string out;      // real path of the folder shown at /opt/out
    std::string checkout; // real path of the checkout shown at /opt/clearnook
    bool join = false;
    bool asRoot = false;                 // --root: the command runs as the sandbox's root
    bool session = false;                // --session: live until the command's session is empty
    std::vector<std::string> envOptions; // --env values as given
    std::vector<std::string> command;
};

// What process 1 (or a joining launcher) needs to start programs inside.
struct Sandbox {
    bool fullIdRange =
        false;            // started by host root: the sandbox's ids N (kSandboxUids, kSandboxGids) are host ids BASE+N
    bool asRoot = false;  // the command runs as the sandbox's root, and no application starts
    bool session = false; // process 1 lives on until no process of the command's session is left
    // Without a control group: the users' namespace lies in an outer one of the sandbox's own,
    // which keeps the count of all their processes.
    bool outerNamespace = false;
    std::vector<std::string> environment;
    std::string xauthCookie; // Xauthority entries for DISPLAY, empty when there are none
    std::vector<std::string> command;
    // The size a file written inside may reach (RLIMIT_FSIZE): what the tree may still grow by at
    // the start, so that no one file carries it past its bound between two looks of the watch.
    rlim_t fileSizeLimit = 0;
    // The detached mount of the image that takes the tree's changes, or -1 (the watch alone).
    int changesMount = -1;
};

enum class Launch { Command, Application };

// terminal.cpp. The caller's terminal never enters the sandbox: when any of descriptors 0, 1, 2 is
// a terminal, a pseudo-terminal of the sandbox's own /dev/pts takes its place inside, and the
// launcher relays between the two (input, output, window size), as container runtimes do.
class Terminal
{
public:
    Terminal(); // notes which of 0..2 are the caller's terminal
    bool wanted() const { return reference_ >= 0; }
    bool active() const { return master_.valid(); }
    // Inside the sandbox's mount namespace: opens a pseudo-terminal of /dev/pts/ptmx (checked to be
    // one), owned by uid:gid, with the caller's settings and window size.
    void open(uid_t uid, gid_t gid);
    int master() const { return master_.get(); }
    void adoptMaster(Fd master) { master_ = std::move(master); }
    // In the process that goes on inside the sandbox: the pseudo-terminal replaces every descriptor
    // among 0..2 that is the caller's terminal; the launcher's end is closed.
    void enterSandbox();
    // In the launcher once the sandbox runs: when it reads a terminal in the foreground, that
    // terminal is switched to raw input, which goes to the pseudo-terminal from now on.
    void startRelay();
    // Poll entries for the relay (appended), and their handling after poll.
    void addPollEntries(std::vector<pollfd> &fds);
    void handle(const std::vector<pollfd> &fds);
    void windowChanged();
    // After the command ended: passes on what it wrote last and restores the caller's terminal.
    void finish();

private:
    bool isTerminal_[3] = {false, false, false};
    int reference_ = -1; // a descriptor of the caller's terminal
    int hostIn_ = -1;    // relayed to the pseudo-terminal (the caller's terminal, in the foreground)
    int hostOut_ = -1;   // receives what the sandbox writes
    Fd master_, slave_;
    bool masterOpen_ = true;
    std::string pending_; // input not yet taken by the pseudo-terminal
    bool raw_ = false;
    termios saved_{};
};

// Descriptors 0..2 that are terminals become /dev/null: for processes that must not reach a
// terminal (applications, the administrator broker).
void detachFromTerminal();
// A session keyring of its own for the calling process (never the caller's).
void joinFreshSessionKeyring();

// mounts.cpp: every mount of the sandbox, then pivot_root into the tree (in the cloned child).
// x11Display: the number of a local X display whose socket is bound in, or -1.
void buildRoot(const Options &options, bool hostRoot, int x11Display, int changesMount);
// What is wrong with the tree at root that the launcher needs (its marker, its first folders),
// after the tree's path; empty when nothing.
std::string treeFault(int root);
// The number N of DISPLAY ":N", ":N.S", "unix:N" (a display reached through /tmp/.X11-unix/XN), or -1.
int localDisplayNumber(const char *display);
// The network namespace's loopback interface, up (in the cloned child, before the user namespace).
void bringUpLoopback();

// folders.cpp
// Opens PATH (absolute, no link on the way) when only the caller reaches into it: every folder above
// it owned by root or the caller and not writable by others (unless sticky), PATH itself owned by the
// caller (by host root's caller also: by a host id of the sandbox's, when sandboxMayOwn) and not
// writable by others; when others may only read or enter it, it is made 0700. Else an invalid Fd,
// the reason in error.
Fd openPrivateFolder(const std::string &path, const std::string &what, bool sandboxMayOwn, std::string &error);
// Clears the setuid and setgid bits of every file and folder in FOLDER, following no link: what the
// sandbox leaves in the out folder never runs with its owner's ids on the host.
void stripSetIds(const std::string &folder);

// init.cpp
// Limits of the sandbox's processes, applied before its user namespace exists (or before a joined
// command forks): processes per user inside, and the size of a file written (at most
// kFileSizeLimit; fallocate's filter holds to the same). Process 1 applies them with the count of
// the whole sandbox's processes (which the user namespace it then creates keeps as the count of all
// its users' together) and lowers the count to kProcessLimit after.
inline constexpr rlim_t kProcessLimit = 1024;
inline constexpr rlim_t kFileSizeLimit = rlim_t(32) << 30;
void applyLimits(rlim_t processCount, rlim_t fileSize);
void limitProcessesPerUser();
sigset_t forwardedSignals(); // TERM, INT, HUP, QUIT and CHLD
void writeIdMaps(const std::string &procDir, const std::string &uidMap, const std::string &gidMap, bool denySetgroups);
// The same for a user namespace whose parent is parentNs (not the caller's), from a helper that
// enters parentNs.
void writeIdMapsFrom(int parentNs, const std::string &procDir, const std::string &uidMap, const std::string &gidMap);
// Whether a process without the host's privileges may make a user namespace (one inside another).
bool nestedUserNamespaces();
// In the sandbox's outer user namespace (host ids BASE.. mapped to themselves): the sandbox's root's
// host id, which then owns the users' namespace.
void becomeOuterOwner();
void becomeSandboxRoot(bool fullIdRange);
// Fails unless the user namespace maps exactly the sandbox's ids N to host ids BASE+N (host root's sandbox).
void checkIdMap(bool fullIdRange);
[[noreturn]] void runInit(const Sandbox &sandbox, int toParent, int fromParent);
[[noreturn]] void execInSandbox(const Sandbox &sandbox, const std::vector<std::string> &argv, Launch kind);
// Waits for child, forwarding TERM, INT, HUP and QUIT (the command runs in a session of its own, so
// the caller's terminal signals only the launcher) and relaying the terminal when there is one;
// returns its status, 128+N after signal N. When watchFd hangs up (the launcher outside has gone),
// the child is killed.
// With `session`, it returns only once no process of the child's session is left (the child
// leads one of its own), still with the child's status.
// Copies a joined command's standard output and error to the caller's through pipes of its own,
// from supervise's loop: a process the command leaves behind then holds none of the caller's
// descriptors, and the caller's read ends when the command does.
class OutputRelay
{
public:
    OutputRelay();
    void enterChild(); // in the child: the pipes become its output and error
    void start();      // in the caller, after the fork
    void addPollEntries(std::vector<pollfd> &fds) const;
    void handle(const std::vector<pollfd> &fds);
    void finish(); // passes on what the pipes hold now, and reads no more

private:
    struct Stream {
        Fd read, write;
        int target = -1;
        bool open = true;
        std::string pending; // read, not yet taken by the caller
    };
    static void pass(Stream &stream, std::size_t limit = SIZE_MAX);
    // While the command runs nothing waits on the caller: its descriptors are written only as far
    // as they take without blocking, so the launcher goes on reaping (a sandbox ends whole).
    static void take(Stream &stream);
    static void give(Stream &stream);
    Stream streams_[2];
};

// With `session`, stays while the command's session has members; with `program` too, only while
// a process of that name (the command's own, started again) is among them, or briefly after.
int supervise(pid_t child, int watchFd, Terminal *terminal = nullptr, bool session = false,
              OutputRelay *relay = nullptr, const std::string &program = {});
// The live processes of a session, from the session field of /proc/PID/stat (pids as the /proc
// mounted here counts them).
std::vector<pid_t> sessionMembers(pid_t session);
std::string environmentValue(const std::vector<std::string> &environment, const std::string &name);

// broker.cpp
int openAdminSocket();
[[noreturn]] void runBroker(int listenFd, const Sandbox &sandbox);

} // namespace macsim
