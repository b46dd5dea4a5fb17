/*
 * Runs one of four UpdateChecker readers on arbitrary bytes and aborts when the answer breaks a
 * rule that holds for every input. The first byte selects the reader and the remaining bytes are
 * its input. The feed and lookup readers get the same fixed installed application, so their
 * answers can be compared with its version.
 */
#include "UpdateChecker.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failed(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

const UpdateChecker::InstalledApp app{QStringLiteral("/Applications/Maker.app"),
                                      QStringLiteral("Maker"),
                                      QStringLiteral("com.example.maker"),
                                      QStringLiteral("1.2.3"),
                                      QStringLiteral("45"),
                                      false,
                                      std::nullopt};

} // namespace

// The first byte chooses the reader: an appcast, a lookup answer, softwareupdate's text, or two
// version texts (split at the first NUL) that are never newer than each other both ways.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The selector byte must exist: with size 0, size - 1 below would wrap around to a huge
    // length.
    if (size == 0)
        return 0;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0: {
        const UpdateChecker::Answer answer = UpdateChecker::readFeed(input, app);
        if (answer.update && (answer.update->isAppStore() || answer.update->installed != app.shortVersion))
            failed("a feed's update is not the developer's");
        break;
    }
    case 1: {
        const UpdateChecker::Answer answer = UpdateChecker::readLookup(input, app);
        if (answer.update && (!answer.answered || !UpdateChecker::isNewer(answer.update->latest, app.shortVersion)))
            failed("a lookup's update is not newer");
        break;
    }
    case 2: {
        // The quotient of the selector byte supplies the flag, so both settings are reachable:
        // byte 2 gives 2 / 4 % 2 = 0 and byte 6 gives 6 / 4 % 2 = 1, while both leave remainder 2.
        const auto [updates, ok] = UpdateChecker::readSoftwareUpdate(data[0] / 4 % 2, QString::fromUtf8(input));
        if (!ok && !updates.isEmpty())
            failed("a failed list has updates");
        break;
    }
    default: {
        // Without a NUL the whole input becomes a and b stays a null string, so comparing against
        // a missing version is covered too.
        const qsizetype split = input.indexOf('\0');
        const QString a = QString::fromUtf8(split < 0 ? input : input.left(split));
        const QString b = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));
        if (UpdateChecker::isNewer(a, a) || UpdateChecker::isNewer(b, b))
            failed("a version newer than itself");
        if (UpdateChecker::isNewer(a, b) && UpdateChecker::isNewer(b, a))
            failed("two versions newer than each other");
        break;
    }
    }
    return 0;
}
