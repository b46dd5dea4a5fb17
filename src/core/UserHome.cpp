#include "UserHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace UserHome {

QString fromEntry(const passwd *entry)
{
    if (entry && entry->pw_dir && *entry->pw_dir)
        return QDir::cleanPath(QFile::decodeName(entry->pw_dir));
    return QDir::homePath();
}

QString url()
{
    static const QString home = [] {
        // getpwuid_r: other threads may read the user database at the same time.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        QByteArray buffer(size > 0 ? int(size) : 16384, Qt::Uninitialized);
        passwd entry{};
        passwd *found = nullptr;
        ::getpwuid_r(::getuid(), &entry, buffer.data(), size_t(buffer.size()), &found);
        return fromEntry(found);
    }();
    return home;
}

} // namespace UserHome

QString UserHomeInfo::name() const { return QFileInfo(UserHome::url()).fileName(); }
