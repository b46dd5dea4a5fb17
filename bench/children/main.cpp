// bench-children ROOT: lists the rows of ROOT's direct entries as the caches scan lists a folder,
// one "size<TAB>name" line each, largest first, then "rows N bytes B" on stderr.
#include "FileScanner.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-children ROOT\n");
        return 2;
    }
    // As in a scan: the installed applications are read once.
    const FileScanner::ApplicationLookups lookups;
    const QList<FileItem> rows = FileScanner::children(QFile::decodeName(argv[1]), QStringLiteral("bench"));
    qint64 sum = 0;
    for (const FileItem &row : rows) {
        std::printf("%lld\t%s\n", static_cast<long long>(row.size), QFile::encodeName(row.name).constData());
        sum += row.size;
    }
    std::fprintf(stderr, "rows %lld bytes %lld\n", static_cast<long long>(rows.size()), static_cast<long long>(sum));
    return 0;
}
