// bench-duplicates [--workers N] [--min BYTES] [--files-only] ROOT: searches ROOT for duplicates as the
// duplicates page does (one root, floor BYTES, default 102400) and prints the file groups as fdupes
// does: each group's paths one per line, a blank line after each group. --files-only leaves out the
// folder phase, so that every file group is printed, also those inside duplicate folders, as peer
// tools print them. Peak resident memory goes to stderr. N 1: one worker; 0, the default: the
// program's choice.
//
// bench-duplicates --folders wide|deep|chain N FOLDER [--literal]: the folder phase on copies of one
// shape written into FOLDER: N pairs of folders side by side (each pair one file apart from the
// next), two chains N folders deep with a file at every level, or one such chain whose files all
// differ in size (the walk alone). Times the search and, with
// --literal, the literal folder steps beside it; their groups must agree.
#include "DuplicateLiteral.h"
#include "DuplicateScanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <sys/resource.h>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Small files of one size, each content its own.
QByteArray content(int n) { return QByteArray::number(n).rightJustified(16, '0'); }

bool writeShape(const QString &folder, const QString &shape, int n)
{
    if (shape == u"wide") {
        for (int i = 0; i < n; ++i) {
            for (const char *copy : {"a", "b"}) {
                const QString at = folder + QStringLiteral("/w%1/%2").arg(i).arg(QLatin1String(copy));
                if (!QDir().mkpath(at) || !writeFile(at + QStringLiteral("/f.bin"), content(i)))
                    return false;
            }
        }
        return true;
    }
    if (shape == u"chain") {
        // Every file of its own size: nothing to read, the walk alone.
        QString at = folder + QStringLiteral("/c");
        for (int level = 0; level < n; ++level, at += QStringLiteral("/d")) {
            if (!QDir().mkpath(at) || !writeFile(at + QStringLiteral("/f"), QByteArray(level + 1, 'c')))
                return false;
        }
        return true;
    }
    if (shape == u"deep") {
        for (const char *copy : {"/x", "/y"}) {
            QString at = folder + QLatin1String(copy);
            for (int level = 0; level < n; ++level, at += QStringLiteral("/d")) {
                if (!QDir().mkpath(at) || !writeFile(at + QStringLiteral("/f"), content(level)))
                    return false;
            }
        }
        return true;
    }
    return false;
}

std::set<std::set<QString>> asSets(const QList<DupGroup> &groups)
{
    std::set<std::set<QString>> sets;
    for (const DupGroup &group : groups) {
        std::set<QString> paths;
        for (const DupItem &item : group.items)
            paths.insert(item.url);
        sets.insert(paths);
    }
    return sets;
}

int folderPhase(const QString &shape, int n, const QString &folder, bool literal)
{
    if (n <= 0 || !QDir(folder).isEmpty() || !writeShape(folder, shape, n)) {
        std::fprintf(stderr, "bench-duplicates: cannot write the %s tree into an empty %s\n", qPrintable(shape),
                     qPrintable(folder));
        return 2;
    }
    DuplicateScanner::Options options;
    options.home = QStringLiteral("/nonexistent-home");
    QElapsedTimer timer;
    timer.start();
    const DuplicateScanner::Result ours = DuplicateScanner::scan({{QStringLiteral("Bench"), folder}}, 1, {}, options);
    const double oursSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("folders %s %d: ours %.3f s, %lld folder groups, %lld file groups", qPrintable(shape), n, oursSeconds,
                static_cast<long long>(ours.folders.size()), static_cast<long long>(ours.files.size()));
    if (!literal) {
        std::printf("\n");
        return 0;
    }
    timer.restart();
    DuplicateLiteral::Literal steps(folder, 1);
    steps.run();
    const double literalSeconds = double(timer.nsecsElapsed()) / 1e9;
    const bool same = asSets(ours.folders) == steps.folderGroups && asSets(ours.files) == steps.fileGroups;
    std::printf("; literal %.3f s, %s\n", literalSeconds, same ? "same groups" : "OTHER GROUPS");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--folders") == 0) {
        const bool literal = argc >= 6 && std::strcmp(argv[5], "--literal") == 0;
        return folderPhase(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), QFile::decodeName(argv[4]), literal);
    }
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
