// Stand-in for macOS /bin/launchctl: only "bootout gui/<uid>/<label>" and, for root alone,
// "bootout system/<label>", recorded in the events log with the caller's uid. How it ends is the state
// launchctl/bootout: missing, status 0; "not-loaded", the job was not loaded (3, "No such process"); "refused", 1,
// "Operation not permitted"; "hang", it waits until it is killed (as a job that will not stop).

#include "MacsimTool.h"

#include <cctype>
#include <csignal>
#include <string>

#include <unistd.h>

namespace {

constexpr std::string_view usage = "Usage: launchctl bootout gui/<uid>/<label> | system/<label>\n"
                                   "(the macsim stand-in understands only this form)\n";

// gui/<decimal uid>/<label>
bool isUserTarget(const std::string &target)
{
    if (target.rfind("gui/", 0) != 0)
        return false;
    const auto slash = target.find('/', 4);
    if (slash == std::string::npos || slash == 4 || slash + 1 >= target.size())
        return false;
    for (std::size_t i = 4; i < slash; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(target[i])))
            return false;
    }
    return target.find('/', slash + 1) == std::string::npos;
}

// system/<label>
bool isSystemTarget(const std::string &target)
{
    return target.rfind("system/", 0) == 0 && target.size() > 7 && target.find('/', 7) == std::string::npos;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::string(argv[1]) != "bootout")
        macsim::failLoudly(argc >= 2 ? "subcommand " + std::string(argv[1]) : "no subcommand", usage);
    const std::string target = argv[2];
    const bool system = isSystemTarget(target);
    if (!system && !isUserTarget(target))
        macsim::failLoudly("service target " + target, usage);

    macsim::appendEvent("launchctl", "bootout", {target, std::to_string(::getuid())});
    // The system domain is root's.
    if (system && ::geteuid() != 0)
        macsim::fail("Boot-out failed: 1: Operation not permitted", 1);
    const auto outcome = macsim::state("launchctl", "bootout");
    if (!outcome)
        return 0;
    if (*outcome == "not-loaded")
        macsim::fail("Boot-out failed: 3: No such process", 3);
    if (*outcome == "refused")
        macsim::fail("Boot-out failed: 1: Operation not permitted", 1);
    if (*outcome == "hang") {
        for (;;)
            ::pause();
    }
    return 0;
}
