// bench-security-review [--workers N] ROOT: reviews every application bundle that
// applicationBundles() finds under ROOT (or ROOT alone, a bundle) as the security scan does, and
// prints one line per finding ("level<TAB>name<TAB>reasons"), then "bundles N findings F" on
// stderr. Signatures are checked against the trusted roots of the tree that MACSIM_ROOT names.
// bench-security-review --signer N BUNDLE: who signed BUNDLE, read afresh N times (the signature
// and the seal check with it), and the mean time of one reading on stderr.
#include "MalwareScanner.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--signer") == 0) {
        const int times = std::atoi(argv[2]);
        const QString bundle = QFile::decodeName(argv[3]);
        if (times < 1) {
            std::fprintf(stderr, "usage: bench-security-review --signer N BUNDLE\n");
            return 2;
        }
        QElapsedTimer clock;
        clock.start();
        Signer signer;
        for (int i = 0; i < times; ++i)
            signer = CodeCheck::signer(bundle);
        std::printf("%s\n", signer.text().toUtf8().constData());
        std::fprintf(stderr, "signer of %s: %.2f ms each\n", argv[3], double(clock.nsecsElapsed()) / 1e6 / times);
        return 0;
    }
    int workers = 0;
    int at = 1;
    if (argc == 4 && std::strcmp(argv[1], "--workers") == 0) {
        workers = std::atoi(argv[2]);
        at = 3;
    }
    if (at != argc - 1 || workers < 0) {
        std::fprintf(stderr, "usage: bench-security-review [--workers N] ROOT | --signer N BUNDLE\n");
        return 2;
    }
    const QString root = QFile::decodeName(argv[at]);
    const QStringList bundles =
        root.endsWith(QLatin1String(".app")) ? QStringList{root} : MalwareScanner::applicationBundles({root});
    const QList<Finding> findings = MalwareScanner::reviewApps(bundles, {}, CodeCheck::signer, workers);
    for (const Finding &finding : findings)
        std::printf("%d\t%s\t%s\n", int(finding.level), QFile::encodeName(finding.name).constData(),
                    finding.reasons.join(QLatin1String("; ")).toUtf8().constData());
    std::fprintf(stderr, "bundles %lld findings %lld\n", static_cast<long long>(bundles.size()),
                 static_cast<long long>(findings.size()));
    return 0;
}
