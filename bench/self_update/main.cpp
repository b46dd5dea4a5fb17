// What an update does between its download and the swap: ditto unpacks the release's zip, the
// first Clearnook bundle is found, and its signature is checked strictly (flags 17) against a
// Developer ID requirement, every sealed file hashed.
//
//   bench-self-update DITTO ARCHIVE DEST REQUIREMENT
// DEST is removed first. Prints the milliseconds of each part; exit 1 when the check fails.
// MACSIM_ROOT names the folder whose keychain holds the trusted root.

#include "CodeSigning.h"
#include "Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: bench-self-update DITTO ARCHIVE DEST REQUIREMENT\n");
        return 2;
    }
    const QString ditto = args[1], archive = args[2], dest = args[3];
    QDir(dest).removeRecursively();

    QElapsedTimer clock;
    clock.start();
    const Shell::Result unpacked = Shell::runBlocking(ditto, {"-x", "-k", archive, dest}, 600);
    const qint64 unpackMs = clock.restart();
    if (unpacked.status != 0) {
        std::fprintf(stderr, "ditto: %s\n", qPrintable(unpacked.err));
        return 1;
    }
    std::optional<CodeSigning::StaticCode> code;
    std::optional<CodeSigning::Requirement> requirement;
    const bool valid =
        CodeSigning::createStaticCode(dest + "/Clearnook.app", code) == CodeSigning::errSecSuccess
        && CodeSigning::createRequirement(args[4], requirement) == CodeSigning::errSecSuccess
        && CodeSigning::checkValidity(
               *code, CodeSigning::kSecCSCheckAllArchitectures | CodeSigning::kSecCSStrictValidate, &*requirement)
               == CodeSigning::errSecSuccess;
    const qint64 checkMs = clock.elapsed();
    std::printf("unpack %lld ms, strict check %lld ms, %s\n", static_cast<long long>(unpackMs),
                static_cast<long long>(checkMs), valid ? "valid" : "INVALID");
    return valid ? 0 : 1;
}
