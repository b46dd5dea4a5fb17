// bench-folder-size [--workers N] ROOT: prints the allocated size of ROOT in bytes, measured as
// the program measures folders (N 1: one thread; 0, the default: the program's choice).
#include "FolderSize.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    int workers = 0;
    const char *root = nullptr;
    bool understood = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else if (!root)
            root = argv[i];
        else
            understood = false;
    }
    if (!root || !understood) {
        std::fprintf(stderr, "usage: bench-folder-size [--workers N] ROOT\n");
        return 2;
    }
    std::printf("%lld\n", static_cast<long long>(FolderSize::allocated(QFile::decodeName(root), workers)));
    return 0;
}
