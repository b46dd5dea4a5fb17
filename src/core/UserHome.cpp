/*
 * Takes the home folder from the user database entry, or from Qt where that names none, and keeps
 * the first answer for the whole run.
 */
#include "UserHome.h"

#include "UserFolders.h"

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
    static const QString home = UserFolders::withUserEntry(&fromEntry);
    return home;
}

} // namespace UserHome

QString UserHomeInfo::name() const { return QFileInfo(UserHome::url()).fileName(); }
