// bench-duplicates [--workers N] [--min BYTES] [--files-only] ROOT: searches ROOT for duplicates as the
// duplicates page does (one root, floor BYTES, default 102400) and prints the file groups as fdupes
// does: each group's paths one per line, a blank line after each group. --files-only leaves out the
// folder phase, so that every file group is printed, also those inside duplicate folders, as peer
// tools print them. Peak resident memory goes to stderr. N 1: one worker; 0, the default: the
// program's choice.
#include "DuplicateScanner.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    DuplicateScanner::Options options;
    qint64 minimum = 102400;
    const char *root = nullptr;
    bool understood = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
            options.workers = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--min") == 0 && i + 1 < argc)
            minimum = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--files-only") == 0)
            options.folders = false;
        else if (!root)
            root = argv[i];
        else
            understood = false;
    }
    if (!root || !understood) {
        std::fprintf(stderr, "usage: bench-duplicates [--workers N] [--min BYTES] [--files-only] ROOT\n");
        return 2;
    }
    options.home = QStringLiteral("/nonexistent-home");
    const DuplicateScanner::Result result =
        DuplicateScanner::scan({{QStringLiteral("Bench"), QFile::decodeName(root)}}, minimum, {}, options);
    for (const DupGroup &group : result.files) {
        for (const DupItem &item : group.items)
            std::printf("%s\n", QFile::encodeName(item.url).constData());
        std::printf("\n");
    }
    std::fprintf(stderr, "folder groups: %lld\n", static_cast<long long>(result.folders.size()));
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak RSS: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
