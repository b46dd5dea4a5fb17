// xattr: only "xattr -d [-r] NAME PATH…" (flags combined as BSD getopt takes them: -dr, -rd,
// -d -r): removes the attribute NAME, kept as user.NAME here, from each path, and with -r from
// everything below a folder. Links are never followed; a missing attribute is no error.

#include "MacsimTool.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

const char usage[] = "usage: xattr -d [-r] attr_name file [file ...]\n";
std::string attribute;
int status = 0;

void removeFrom(const char *path)
{
    if (::lremovexattr(path, attribute.c_str()) == 0)
        return;
    // Absent, or a link, which carries no attribute of its own here.
    if (errno == ENODATA || errno == ENOTSUP || errno == EPERM)
        return;
    std::fprintf(stderr, "xattr: [Errno %d] %s: '%s'\n", errno, std::strerror(errno), path);
    status = 1;
}

int visit(const char *path, const struct stat *, int kind, FTW *)
{
    if (kind == FTW_DNR || kind == FTW_NS) {
        std::fprintf(stderr, "xattr: [Errno %d] %s: '%s'\n", EACCES, std::strerror(EACCES), path);
        status = 1;
        return 0;
    }
    removeFrom(path);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool remove = false, recursive = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        if (std::string(argv[i]) == "--") {
            ++i;
            break;
        }
        for (const char *c = argv[i] + 1; *c; ++c) {
            if (*c == 'd')
                remove = true;
            else if (*c == 'r')
                recursive = true;
            else
                macsim::failLoudly(argv[i], usage);
        }
    }
    if (!remove || argc - i < 2)
        macsim::failLoudly("only -d [-r] NAME PATH…", usage);
    macsim::requireSimulatedMac();
    attribute = std::string("user.") + argv[i++];
    for (; i < argc; ++i) {
        struct stat info {};
        if (::lstat(argv[i], &info) != 0) {
            std::fprintf(stderr, "xattr: No such file: %s\n", argv[i]);
            status = 1;
            continue;
        }
        if (recursive && S_ISDIR(info.st_mode))
            ::nftw(argv[i], visit, 64, FTW_PHYS);
        else
            removeFrom(argv[i]);
    }
    return status;
}
