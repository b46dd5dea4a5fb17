#include "Simulation.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace Simulation {

QString root()
{
    const QString overridden = qEnvironmentVariable("MACSIM_ROOT");
    return overridden.isEmpty() ? QStringLiteral("/") : overridden;
}

QString inTree(const QString &path)
{
    QString base = root();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

std::optional<QString> state(const QString &facility, const QString &key)
{
    QFile file(inTree(QStringLiteral("/private/var/macsim/state/%1/%2").arg(facility, key)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.read(64 * 1024)).trimmed();
}

static QByteArray escaped(const QString &field)
{
    QByteArray out;
    for (char c : field.toUtf8()) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray eventLine(qint64 seconds, const QString &source, const QString &action, const QStringList &arguments)
{
    QByteArray line = QByteArray::number(seconds) + '\t' + escaped(source) + '\t' + escaped(action);
    for (const QString &argument : arguments)
        line += '\t' + escaped(argument);
    return line + '\n';
}

void appendEvent(const QString &source, const QString &action, const QStringList &arguments)
{
    const QByteArray line = eventLine(QDateTime::currentSecsSinceEpoch(), source, action, arguments);
    const QByteArray path = QFile::encodeName(inTree(QStringLiteral("/private/var/macsim/events.log")));
    // One write on an O_APPEND descriptor, so that lines of concurrent writers never interleave.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

} // namespace Simulation
