// softwareupdate: the macOS update tool's listing, as macOS 14 prints it. Only "--list".
// State softwareupdate/list: updates (default), "delay N" (the updates after N seconds), none,
// none-status-1, fail, hang, crash, garbage.

#include "MacsimTool.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

const char usage[] = "usage: softwareupdate --list\n";

// Goes to standard error, so a caller that reads only standard output sees the list of updates
// without it.
void header() { std::fputs("Software Update Tool\n\nFinding available software\n", stderr); }

int listUpdates()
{
    header();
    std::fputs("Software Update found the following new or updated software:\n"
               "* Label: macOS Sonoma 14.5-23F79\n"
               "\tTitle: macOS Sonoma 14.5, Version: 14.5, Size: 6654218KiB, Recommended: YES, Action: restart, \n"
               "* Label: Safari17.5SonomaAuto-17.5\n"
               "\tTitle: Safari, Version: 17.5, Size: 150000KiB, Recommended: YES, \n",
               stdout);
    return 0;
}

// Writes nothing to standard output. The states "none" and "none-status-1" differ only in the
// status passed in.
int noUpdates(int status)
{
    header();
    std::fputs("No new software available.\n", stderr);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || std::string(argv[1]) != "--list")
        macsim::failLoudly(argc > 1 ? argv[1] : "no arguments", usage);
    const std::string how = macsim::state("softwareupdate", "list").value_or("updates");
    if (how == "updates")
        return listUpdates();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (how.rfind("delay ", 0) == 0) {
        char *end = nullptr;
        const double seconds = std::strtod(how.c_str() + 6, &end);
        // Rejects a text without a number, trailing characters ("delay 5s") and values outside 0
        // to 86400. The range is written as a negation so that NaN, for which both comparisons are
        // false, is rejected too.
        if (end == how.c_str() + 6 || *end != '\0' || !(seconds >= 0 && seconds <= 86400))
            macsim::fail("softwareupdate: state softwareupdate/list: not a delay: " + how);
        // The whole wait comes before any output, since listUpdates() prints the header itself.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return listUpdates();
    }
    if (how == "none")
        return noUpdates(0);
    if (how == "none-status-1")
        return noUpdates(1);
    if (how == "fail") {
        header();
        std::fputs("Error: Could not connect to the software update server.\n", stderr);
        return 1;
    }
    if (how == "hang") {
        // Standard error is not fully buffered, so the header is out before the process stops
        // answering.
        header();
        for (;;)
            ::pause();
    }
    if (how == "crash") {
        header();
        // Undoes an ignored SIGSEGV inherited from the parent; otherwise raise() would return and
        // the status would be 1.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        return 1;
    }
    if (how == "garbage") {
        std::string junk(1 << 20, '\0');
        // The remainder runs from 0 to 126, so the bytes lie between 0x80 and 0xfe and none is
        // ASCII. Index 1 gives 0x87, index 18 gives 0xfe.
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = char(0x80 + (i * 7) % 0x7f);
        // Ten writes of 1 MiB each.
        for (int i = 0; i < 10; ++i)
            std::fwrite(junk.data(), 1, junk.size(), stdout);
        return 0;
    }
    macsim::fail("softwareupdate: state softwareupdate/list: not understood: " + how);
}
