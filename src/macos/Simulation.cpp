/*
 * Bridges Qt's strings to the std::string interface of macsim, which decides the paths, the valid
 * state names and the form of the event log. Reading state and the event calls are thin
 * conversions; setState() does its own file work and relies on statePath() to refuse bad names
 * with an empty path. Names and paths convert through the file name encoding, while state contents
 * and event fields travel as UTF-8.
 */
#include "Simulation.h"

#include "MacsimTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <vector>

namespace Simulation {

static std::string bytes(const QString &text) { return QFile::encodeName(text).toStdString(); }

static QString text(const std::string &bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

static std::vector<std::string> fields(const QStringList &arguments)
{
    std::vector<std::string> out;
    out.reserve(size_t(arguments.size()));
    for (const QString &argument : arguments)
        out.push_back(argument.toStdString());
    return out;
}

QString root()
{
    const std::string base = macsim::dataRoot();
    return base.empty() ? QStringLiteral("/") : text(base);
}

// Takes the raw data root, not root(): with an empty one "/private/var" stays as it is, where
// root() would give "//private/var".
QString inTree(const QString &path) { return text(macsim::dataRoot()) + path; }

QString statePath(const QString &facility, const QString &key)
{
    if (!macsim::validStateName(bytes(facility)) || !macsim::validStateName(bytes(key)))
        return {};
    return text(macsim::statePath(bytes(facility), bytes(key)));
}

QString eventsPath() { return text(macsim::eventsPath()); }

std::optional<QString> state(const QString &facility, const QString &key)
{
    const auto content = macsim::state(bytes(facility), bytes(key));
    if (!content)
        return std::nullopt;
    return QString::fromStdString(*content);
}

QString setState(const QString &facility, const QString &key, const QString &value)
{
    const QString path = statePath(facility, key);
    // An empty path means a refused name; nothing on disk has been touched yet.
    if (path.isEmpty())
        return QStringLiteral("not a state name: %1/%2").arg(facility, key);
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot make %1").arg(folder);
        // Set explicitly because mkpath() makes folders subject to the umask; a folder that
        // already exists keeps its own mode.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }
    QFile file(path); // shape: a state file of the simulated Mac, written by its own code
    // Truncate drops a longer former value, so nothing of it trails the new one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    const QByteArray content = value.toUtf8() + '\n';
    if (file.write(content) != content.size())
        return file.errorString();
    return {};
}

QByteArray eventLine(qint64 seconds, const QString &source, const QString &action, const QStringList &arguments)
{
    return QByteArray::fromStdString(
        macsim::formatEvent(seconds, source.toStdString(), action.toStdString(), fields(arguments)));
}

void appendEvent(const QString &source, const QString &action, const QStringList &arguments)
{
    macsim::appendEvent(source.toStdString(), action.toStdString(), fields(arguments));
}

} // namespace Simulation
