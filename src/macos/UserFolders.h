#pragma once

#include <QByteArray>

#include <pwd.h>
#include <unistd.h>

// The user's own folders as the user database names them.
namespace UserFolders {

// What `use` makes of this process's user's entry in the user database (nullptr when there is
// none): the one look-up of the user's home. getpwuid_r: other threads may read the database at
// the same time.
template <typename Use>
auto withUserEntry(Use use)
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? qsizetype(size) : 16384, Qt::Uninitialized);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) != 0)
        found = nullptr;
    return use(static_cast<const passwd *>(found));
}

// The home folder of the user database's entry for this process's user; empty when there is none.
inline QByteArray userHome()
{
    return withUserEntry([](const passwd *found) {
        return found && found->pw_dir && found->pw_dir[0] == '/' ? QByteArray(found->pw_dir) : QByteArray();
    });
}

} // namespace UserFolders
