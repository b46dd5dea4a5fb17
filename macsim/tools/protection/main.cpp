// Stand-ins for the four tools that report macOS's protective features: spctl --status,
// csrutil status, socketfilterfw --getglobalstate and fdesetup status. One source, built once
// per tool (MACSIM_PROTECTION_TOOL names which). Each takes its one argument only, changes
// nothing, and answers from one state file; every tool also knows "hang" (waits until it is
// killed), "crash" (ends by SIGSEGV without a word) and "garbage" (10 MB of invalid UTF-8).

#include "MacsimTool.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// One fixed reply: the state word that selects it, the text for each output stream and the exit
// status. An empty string sends nothing to its stream, because write() loops only while text
// remains.
struct Answer {
    const char *state;
    const char *out;
    const char *err;
    int status;
};

struct Tool {
    const char *name;
    const char *argument;
    // facility and key are passed together to macsim::state() to look up the state word.
    const char *facility;
    const char *key;
    // Used when macsim::state() returns no value. It has to match the state of one of the answers
    // below, or a run without a state ends in failLoudly().
    const char *defaultState;
    std::vector<Answer> answers;
};

const Tool tools[] = {
    {"spctl",
     "--status",
     "spctl",
     "status",
     "enabled",
     {{"enabled", "assessments enabled\n", "", 0},
      {"disabled", "assessments disabled\n", "", 1},
      {"enabled-on-stderr", "", "assessments enabled\n", 0}}},
    {"csrutil",
     "status",
     "csrutil",
     "status",
     "enabled",
     {{"enabled", "System Integrity Protection status: enabled.\n", "", 0},
      {"disabled", "System Integrity Protection status: disabled.\n", "", 0},
      {"custom",
       "System Integrity Protection status: unknown (Custom Configuration).\n\nConfiguration:\n"
       "\tApple Internal: disabled\n\tKext Signing: enabled\n\tFilesystem Protections: disabled\n"
       "\tDebugging Restrictions: enabled\n\tDTrace Restrictions: enabled\n\tNVRAM Protections: enabled\n"
       "\tBaseSystem Verification: enabled\n\nThis is an unsupported configuration, likely to break in the "
       "future and leave your machine in an unknown state.\n",
       "", 0}}},
    {"socketfilterfw",
     "--getglobalstate",
     "socketfilterfw",
     "globalstate",
     "off",
     {{"off", "Firewall is disabled. (State = 0)\n", "", 0},
      {"on", "Firewall is enabled. (State = 1)\n", "", 0},
      {"block-all", "Firewall is enabled. (State = 2)\n", "", 0}}},
    {"fdesetup",
     "status",
     "fdesetup",
     "status",
     "on",
     {{"on", "FileVault is On.\n", "", 0},
      {"off", "FileVault is Off.\n", "", 0},
      {"deferred", "FileVault is Off.\nDeferred enablement appears to be active for user 'anna'.\n", "", 0}}},
};

const Tool &thisTool()
{
    for (const Tool &tool : tools) {
        // The string_view makes this a comparison of characters; two bare char pointers would
        // compare addresses.
        if (std::string_view(tool.name) == MACSIM_PROTECTION_TOOL)
            return tool;
    }
    macsim::fail("macsim: unknown protection tool", 2);
}

void write(int fd, std::string_view text)
{
    // ::write may take only part of the text, so the written part is dropped and the rest is tried
    // again. An error or a count of zero ends the loop, and the caller is not told.
    while (!text.empty()) {
        const ssize_t done = ::write(fd, text.data(), text.size());
        if (done <= 0)
            return;
        text.remove_prefix(size_t(done));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The tool has to be known first, since the usage text and the argument check are both built
    // from its entry.
    const Tool &tool = thisTool();
    const std::string usage = std::string("Usage: ") + tool.name + " " + tool.argument
                              + "\n(the macsim stand-in understands only this form)\n";
    if (argc != 2 || std::string_view(argv[1]) != tool.argument)
        macsim::failLoudly(argc >= 2 ? "argument " + std::string(argv[1]) : "no argument", usage);

    // The three states handled next work for whichever tool this is, so they are tested before the
    // tool's own answers.
    const std::string state = macsim::state(tool.facility, tool.key).value_or(tool.defaultState);
    if (state == "hang") {
        // pause() returns after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }
    if (state == "crash") {
        // A core size limit of zero asks the system not to leave a core file behind.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        // An ignored signal stays ignored across exec, so the default action is restored before
        // the signal is raised.
        std::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
        // Reached only if raise() returns; 139 is 128 + 11, the status a shell reports for a death
        // by SIGSEGV.
        return 139;
    }
    if (state == "garbage") {
        // Bytes that are no UTF-8 at all.
        const std::string chunk(64 * 1024, '\xff');
        // 160 chunks of 65536 bytes make 10485760 bytes.
        for (int i = 0; i < 160; ++i)
            write(STDOUT_FILENO, chunk);
        return 0;
    }
    // The first answer with the same state word wins. For spctl, "disabled" writes "assessments
    // disabled" to standard output and ends with status 1.
    for (const Answer &answer : tool.answers) {
        if (state == answer.state) {
            write(STDOUT_FILENO, answer.out);
            write(STDERR_FILENO, answer.err);
            return answer.status;
        }
    }
    macsim::failLoudly("state " + state + " of " + tool.facility + "/" + tool.key);
}
