#include "Activation.h"

#include "Simulation.h"

#include <QCoreApplication>
#include <QFile>

ActivationRequests::ActivationRequests(QObject *parent)
    : QObject(parent)
{
    m_path = Simulation::eventsPath();
    // Lines read "<time>\tworkspace\tactivate\t<bundle id>\t<pid>".
    m_suffix = "\t" + QByteArray::number(QCoreApplication::applicationPid());
    QFile file(m_path);                         // shape: the simulated Mac's own events log, only measured
    m_offset = file.exists() ? file.size() : 0; // only requests made from now on
    if (file.exists())
        m_watcher.addPath(m_path);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ActivationRequests::readNewLines);
}

void ActivationRequests::readNewLines()
{
    QFile file(m_path); // shape: the simulated Mac's own events log
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (file.size() < m_offset)
        m_offset = 0; // the log was replaced
    file.seek(m_offset);
    m_pending += file.readAll();
    m_offset = file.pos();
    bool requested = false;
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 5 && fields.at(1) == "workspace" && fields.at(2) == "activate" && line.endsWith(m_suffix))
            requested = true;
    }
    if (!m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
    if (requested)
        emit activated();
}
