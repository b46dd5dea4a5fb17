#pragma once

#include <QFileSystemWatcher>
#include <QObject>

// Tells the program when the system asked it to come to the front: another process activated it
// through the running-applications interface, which the simulated Mac records in its events log.
class ActivationRequests : public QObject
{
    Q_OBJECT

public:
    explicit ActivationRequests(QObject *parent = nullptr);

signals:
    void activated();

private:
    void readNewLines();

    QFileSystemWatcher m_watcher;
    QString m_path;
    qint64 m_offset = 0;
    QByteArray m_pending;
    QByteArray m_suffix;
};
