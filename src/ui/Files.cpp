#include "Files.h"

#include "FileIconProvider.h"
#include "UiSetup.h"

#include <QFileInfo>
#include <QUrl>

Files::Files(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(recheckInterval);
    connect(&m_timer, &QTimer::timeout, this, &Files::refresh);
    m_timer.start();
}

Files *Files::create(QQmlEngine *engine, QJSEngine *)
{
    if (engine)
        Ui::registerImageProviders(*engine);
    return new Files;
}

bool Files::exists(const QString &path) { return !path.isEmpty() && QFileInfo::exists(path); }

QString Files::iconSource(const QString &path)
{
    return QStringLiteral("image://") + QLatin1String(FileIconProvider::id) + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

void Files::refresh()
{
    ++m_epoch;
    emit epochChanged();
}
