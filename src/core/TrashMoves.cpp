#include "TrashMoves.h"

#include <QCoreApplication>

FileManager::Result TrashMoves::move(const QString &base, const QString &path, const FileManager::Identity &seen)
{
    FileManager::Result result = FileManager::trashItem(base, path, seen);
    if (!result) {
        ++m_failures;
        qCWarning(m_category).noquote() << "cannot move" << path << "to the Trash:" << result.systemText
                                        << QStringLiteral("(%1)").arg(result.error) << result.description;
    } else {
        TrashMoved::announce();
    }
    return result;
}

TrashMoved &TrashMoved::instance()
{
    static TrashMoved moved;
    return moved;
}

void TrashMoved::announce()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { emit instance().moved(); }, Qt::QueuedConnection);
}
