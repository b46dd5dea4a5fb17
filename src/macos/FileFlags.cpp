/*
 * Answers both queries by passing the path's encoded bytes to macsim.
 */
#include "FileFlags.h"

#include "MacsimFlags.h"

#include <QFile>

namespace {

// The build stops if these three table positions no longer carry the header's bits.
static_assert(macsim::flagNames[7].bit == FileFlags::userImmutable && macsim::flagNames[9].bit == FileFlags::restricted
              && macsim::flagNames[5].bit == FileFlags::systemNoUnlink);

} // namespace

namespace FileFlags {

// The temporary holding the encoded bytes lives until the call returns.
std::uint32_t flags(const QString &path) { return macsim::fileFlags(QFile::encodeName(path).constData()); }

bool hasRootlessAttribute(const QString &path)
{
    return macsim::hasRootlessAttribute(QFile::encodeName(path).constData());
}

} // namespace FileFlags
