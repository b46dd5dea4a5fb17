#include "FileFlags.h"

#include <QFile>
#include <QStringList>

#include <array>
#include <utility>

#include <sys/xattr.h>

namespace {

// Linux has no BSD flags: the simulated Mac keeps them, and the integrity mark, in user
// attributes. A link can carry no user attribute, so a link has no flags, as on a Mac.
constexpr const char *flagsAttribute = "user.macsim.flags";
constexpr const char *rootlessAttribute = "user.com.apple.rootless";

// In the order stat writes them; every spelling chflags accepts maps to its bit.
struct Name {
    const char *written;
    std::uint32_t bit;
};
constexpr std::array<Name, 10> names{{
    {"arch", FileFlags::archived},
    {"opaque", FileFlags::opaque},
    {"nodump", FileFlags::nodump},
    {"sappnd", FileFlags::systemAppend},
    {"schg", FileFlags::systemImmutable},
    {"sunlnk", FileFlags::systemNoUnlink},
    {"uappnd", FileFlags::userAppend},
    {"uchg", FileFlags::userImmutable},
    {"hidden", FileFlags::hidden},
    {"restricted", FileFlags::restricted},
}};
constexpr std::array<std::pair<const char *, std::uint32_t>, 9> aliases{{
    {"archived", FileFlags::archived},
    {"sappend", FileFlags::systemAppend},
    {"schange", FileFlags::systemImmutable},
    {"simmutable", FileFlags::systemImmutable},
    {"sunlink", FileFlags::systemNoUnlink},
    {"uappend", FileFlags::userAppend},
    {"uchange", FileFlags::userImmutable},
    {"uimmutable", FileFlags::userImmutable},
    {"dump", 0},
}};

} // namespace

namespace FileFlags {

std::uint32_t flags(const QString &path)
{
    char value[256];
    const ssize_t length = ::lgetxattr(QFile::encodeName(path).constData(), flagsAttribute, value, sizeof value);
    if (length <= 0)
        return 0;
    return fromNames(QString::fromUtf8(value, length).trimmed()).value_or(0);
}

bool hasRootlessAttribute(const QString &path)
{
    return ::lgetxattr(QFile::encodeName(path).constData(), rootlessAttribute, nullptr, 0) >= 0;
}

std::optional<std::uint32_t> fromNames(const QString &text)
{
    std::uint32_t bits = 0;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QByteArray name = piece.trimmed().toLatin1();
        bool known = false;
        for (const Name &entry : names) {
            if (name == entry.written) {
                bits |= entry.bit;
                known = true;
            }
        }
        for (const auto &[alias, bit] : aliases) {
            if (name == alias) {
                bits |= bit;
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
    }
    return bits;
}

QString toNames(std::uint32_t bits)
{
    QStringList written;
    for (const Name &entry : names) {
        if (bits & entry.bit)
            written << QLatin1String(entry.written);
    }
    return written.join(QLatin1Char(','));
}

} // namespace FileFlags
