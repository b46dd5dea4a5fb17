#include "PathWatcher.h"

#include <QDir>
#include <QFileInfo>

PathWatcher::PathWatcher(const QString &path, QObject *parent)
    : QObject(parent),
      m_path(QDir::cleanPath(path))
{
    // A writer's truncate-and-write or save-and-rename comes as a burst of events.
    m_settle.setSingleShot(true);
    m_settle.setInterval(30);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        arm();
        emit changed();
    });
    const auto touched = [this] {
        // Re-armed at once, so that a file made in the meantime is watched from now on.
        arm();
        m_settle.start();
    };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, touched);
    arm();
}

void PathWatcher::arm()
{
    QStringList wanted;
    const QFileInfo target(m_path);
    // A folder that may not be listed cannot be watched either (and the watcher would complain).
    const bool watchedFolder = target.isDir() && target.isReadable();
    if (target.isFile() || watchedFolder)
        wanted.append(m_path);
    // The nearest folder that exists on the way to the file; a watched folder tells of its own
    // removal or replacement, so its parent's other entries need not wake anyone.
    QString folder = QFileInfo(m_path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            break;
        folder = up;
    }
    if (!watchedFolder && QFileInfo(folder).isDir() && QFileInfo(folder).isReadable())
        wanted.append(folder);

    QStringList watched = m_watcher.files() + m_watcher.directories();
    QStringList stale;
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            stale.append(path);
    }
    if (!stale.isEmpty())
        m_watcher.removePaths(stale);
    QStringList fresh;
    for (const QString &path : wanted) {
        // A replaced file is a new inode: watch the path again.
        if (path == m_path && watched.contains(path))
            m_watcher.removePath(path);
        if (path == m_path || !watched.contains(path))
            fresh.append(path);
    }
    if (!fresh.isEmpty())
        m_watcher.addPaths(fresh);
}
