// Stand-in for macOS /usr/bin/xcrun: runs a developer tool of the Xcode that $DEVELOPER_DIR names.
//   xcrun TOOL [ARG...]
// The tool is $DEVELOPER_DIR/usr/bin/TOOL. Without it, xcrun answers as a Mac's does, with
// status 72. Options of xcrun itself fail loudly.

#include "MacsimTool.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::string_view usage = "usage: xcrun TOOL [ARG...] (with DEVELOPER_DIR set)";

[[noreturn]] void notFound(const std::string &tool)
{
    macsim::fail("xcrun: error: unable to find utility \"" + tool + "\", not a developer tool or in PATH", 72);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        macsim::failLoudly("xcrun without a tool", usage);
    const std::string tool = argv[1];
    if (tool.empty() || tool[0] == '-')
        macsim::failLoudly("the option " + tool, usage);
    const char *developer = std::getenv("DEVELOPER_DIR");
    if (!developer || !*developer || tool.find('/') != std::string::npos)
        notFound(tool);
    const std::string path = std::string(developer) + "/usr/bin/" + tool;
    if (::access(path.c_str(), X_OK) != 0)
        notFound(tool);
    std::vector<char *> arguments;
    arguments.push_back(const_cast<char *>(path.c_str()));
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(path.c_str(), arguments.data());
    notFound(tool);
}
