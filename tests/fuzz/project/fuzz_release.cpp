#include "SelfUpdater.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failed(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool writtenHttps(const QUrl &url) { return url.isValid() && url.scheme() == QLatin1String("https"); }

} // namespace

// GitHub's answer for the latest release, over any bytes: an offered release downloads and opens
// its page only on https, carries a version trimmed of "v" and blanks, and nothing but status 200
// offers one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ClearnookRelease> release = SelfUpdater::readRelease(200, body);
    if (SelfUpdater::readRelease(404, body))
        failed("a release offered by a failed answer");
    if (!release)
        return 0;
    if (!writtenHttps(release->downloadURL) || !writtenHttps(release->pageURL))
        failed("a release's address is not on https");
    if (SelfUpdater::versionOfTag(release->version) != release->version)
        failed("a release's version is not trimmed");
    return 0;
}
