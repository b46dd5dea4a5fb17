// bench-large-files [--workers N] [--floor BYTES] ROOT: searches ROOT for large files as the program
// does and prints how many it found and their summed allocated size ("COUNT BYTES"); its peak
// resident memory goes to stderr. N 1: one thread; 0, the default: the program's choice. The floor
// defaults to 100 MB.
#include "FileScanner.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    int workers = 0;
    long long floor = 100'000'000;
    const char *root = nullptr;
    bool understood = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--floor") == 0 && i + 1 < argc)
            floor = std::atoll(argv[++i]);
        else if (!root)
            root = argv[i];
        else
            understood = false;
    }
    if (!root || !understood) {
        std::fprintf(stderr, "usage: bench-large-files [--workers N] [--floor BYTES] ROOT\n");
        return 2;
    }
    const QList<FileItem> found = FileScanner::largeFiles({{QStringLiteral("Bench"), QFile::decodeName(root)}}, floor,
                                                          false, QStringLiteral("/nonexistent-home"), workers);
    long long bytes = 0;
    for (const FileItem &item : found)
        bytes += item.size;
    std::printf("%lld %lld\n", static_cast<long long>(found.size()), bytes);
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak RSS: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
