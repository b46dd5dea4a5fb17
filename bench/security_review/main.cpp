// bench-security-review [--workers N] ROOT: reviews every application bundle that
// applicationBundles() finds under ROOT as the security scan does, and prints one line per finding
// ("level<TAB>name<TAB>reasons"), then "bundles N findings F" on stderr. Signatures are checked
// against the trusted roots of the tree that MACSIM_ROOT names.
#include "MalwareScanner.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    int workers = 0;
    int at = 1;
    if (argc == 4 && std::strcmp(argv[1], "--workers") == 0) {
        workers = std::atoi(argv[2]);
        at = 3;
    }
    if (at != argc - 1 || workers < 0) {
        std::fprintf(stderr, "usage: bench-security-review [--workers N] ROOT\n");
        return 2;
    }
    const QStringList bundles = MalwareScanner::applicationBundles({QFile::decodeName(argv[at])});
    const QList<Finding> findings = MalwareScanner::reviewApps(bundles, {}, CodeCheck::signer, workers);
    for (const Finding &finding : findings)
        std::printf("%d\t%s\t%s\n", int(finding.level), QFile::encodeName(finding.name).constData(),
                    finding.reasons.join(QLatin1String("; ")).toUtf8().constData());
    std::fprintf(stderr, "bundles %lld findings %lld\n", static_cast<long long>(bundles.size()),
                 static_cast<long long>(findings.size()));
    return 0;
}
