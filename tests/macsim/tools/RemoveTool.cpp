// A test-only stand-in that deletes its argument: it must refuse outside a simulated Mac.

#include "MacsimTool.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        macsim::failLoudly("expected one path");
    macsim::requireSimulatedMac();
    if (::unlink(argv[1]) != 0)
        macsim::fail(macsim::toolName() + ": " + argv[1] + ": " + std::strerror(errno), 1);
    return 0;
}
