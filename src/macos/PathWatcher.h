#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// Announces that the file at one path may have changed: its content was written, or it was made,
// removed or replaced by a rename (as an atomic save does). It watches the file while it exists
// and the nearest existing folder on the way to it, so that it also notices a file or a folder
// made later. A folder at the path is watched for its entries: one made, removed or renamed in
// it. A folder it may not list is not watched. Several changes in quick succession are announced
// once; the listener compares what it reads with what it had.
class PathWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PathWatcher(const QString &path, QObject *parent = nullptr);

    QString path() const { return m_path; }

signals:
    void changed();

private:
    void arm();

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
