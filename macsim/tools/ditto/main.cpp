// ditto: only "ditto -x -k ARCHIVE DEST", unpacking a zip archive into DEST (made when missing);
// what it refuses is said in Unpack.cpp: status 1 and nothing written. At most 2 GiB of content
// (state ditto/max-bytes lowers it). State ditto/mode: hang, fail.

#include "MacsimTool.h"
#include "Unpack.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char usage[] = "usage: ditto -x -k ARCHIVE DEST\n";

[[noreturn]] void refuse(const std::string &why) { macsim::fail("ditto: " + why, 1); }

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> operands;
    bool x = false, k = false;
    for (const std::string &arg : args) {
        if (arg == "-x")
            x = true;
        else if (arg == "-k")
            k = true;
        else if (arg == "-xk" || arg == "-kx")
            x = k = true;
        else if (!arg.empty() && arg[0] != '-')
            operands.push_back(arg);
        else
            macsim::failLoudly(arg, usage);
    }
    if (!x || !k || operands.size() != 2)
        macsim::failLoudly("only -x -k ARCHIVE DEST", usage);
    const std::string how = macsim::state("ditto", "mode").value_or("");
    if (how == "hang") {
        for (;;)
            ::pause();
    }
    if (how == "fail")
        refuse("Couldn't read PKZip signature");

    long long maxBytes = ditto::defaultMaxBytes;
    if (const auto limit = macsim::state("ditto", "max-bytes")) {
        char *end = nullptr;
        const long long value = std::strtoll(limit->c_str(), &end, 10);
        if (end != limit->c_str() && *end == '\0' && value >= 0 && value < maxBytes)
            maxBytes = value;
    }

    const int archiveFd = ::open(operands[0].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (archiveFd < 0)
        refuse("cannot read " + operands[0]);
    try {
        ditto::unpack(archiveFd, operands[1], maxBytes);
    } catch (const ditto::Refused &refused) {
        refuse(refused.what());
    }
    return 0;
}
