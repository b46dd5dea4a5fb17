// bench-disk-tree [--workers N] [--folders] ROOT: measures ROOT as the disk page measures each of its
// roots and prints "BYTES FOLDERS LISTS": the bytes measured, the folders kept in the tree and the
// lists with entries. --folders prints instead "BYTES NAME" for each folder directly inside ROOT
// that holds any bytes. Peak resident memory goes to stderr. N 1: one thread; 0, the default: the
// program's choice.
#include "DiskAnalyzer.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    int workers = 0;
    bool folders = false;
    const char *root = nullptr;
    bool understood = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--folders") == 0)
            folders = true;
        else if (!root)
            root = argv[i];
        else
            understood = false;
    }
    if (!root || !understood) {
        std::fprintf(stderr, "usage: bench-disk-tree [--workers N] [--folders] ROOT\n");
        return 2;
    }
    const QString path = QFile::decodeName(root);
    const DiskAnalyzer::Result result =
        DiskAnalyzer::analyze({{QStringLiteral("Bench"), path}}, QStringLiteral("/nonexistent-home"), {}, workers);
    if (result.roots.isEmpty()) {
        std::fprintf(stderr, "bench-disk-tree: %s is no folder\n", root);
        return 1;
    }
    if (folders) {
        for (const DiskEntry &entry : result.children(result.roots[0].path)) {
            if (entry.isFolder)
                std::printf("%lld %s\n", static_cast<long long>(entry.size),
                            QFile::encodeName(entry.path.mid(entry.path.lastIndexOf(u'/') + 1)).constData());
        }
    } else {
        std::printf("%lld %lld %lld\n", static_cast<long long>(result.measured),
                    static_cast<long long>(result.folderCount()), static_cast<long long>(result.listCount()));
    }
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak RSS: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
