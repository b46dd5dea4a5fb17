// Parts of the sandbox launcher shared between its source files.
#pragma once

#include "common.h"

#include <csignal>
#include <string>
#include <vector>

namespace macsim {

// What the command line asked for.
struct Options {
    std::string tree;     // real path of the Mac-shaped tree
    std::string out;      // real path of the folder shown at /opt/out
    std::string checkout; // real path of the checkout shown at /opt/clearnook
    bool join = false;
    std::vector<std::string> envOptions; // --env values as given
    std::vector<std::string> command;
};

// What process 1 (or a joining launcher) needs to start programs inside.
struct Sandbox {
    bool fullIdRange = false; // started by host root: sandbox ids 0..65535 are host ids BASE..BASE+65535
    std::vector<std::string> environment;
    std::string xauthCookie; // Xauthority entries for DISPLAY, empty when there are none
    std::vector<std::string> command;
};

enum class Launch { Command, Application };

// mounts.cpp: every mount of the sandbox, then pivot_root into the tree (in the cloned child).
void buildRoot(const Options &options, bool hostRoot, bool bindX11);

// init.cpp
sigset_t forwardedSignals(); // TERM, INT, HUP, QUIT and CHLD
void writeIdMaps(const std::string &procDir, const std::string &uidMap, const std::string &gidMap, bool denySetgroups);
void becomeSandboxRoot(bool fullIdRange);
// Fails unless the user namespace maps exactly sandbox ids 0..65535 to host ids BASE.. (full range).
void checkIdMap(bool fullIdRange);
[[noreturn]] void runInit(const Sandbox &sandbox, int toParent, int fromParent);
[[noreturn]] void execInSandbox(const Sandbox &sandbox, const std::vector<std::string> &argv, Launch kind);
// Waits for child, forwarding signals sent by processes (not by the terminal, which signals the
// whole foreground group anyway); returns its status, 128+N after signal N. When watchFd hangs up
// (the launcher outside has gone), the child is killed.
int supervise(pid_t child, int watchFd);
std::string environmentValue(const std::vector<std::string> &environment, const std::string &name);

// broker.cpp
int openAdminSocket();
[[noreturn]] void runBroker(int listenFd, const Sandbox &sandbox);

} // namespace macsim
