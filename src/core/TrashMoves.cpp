#include "TrashMoves.h"

FileManager::Result TrashMoves::move(const QString &base, const QString &path, const FileManager::Identity &seen)
{
    FileManager::Result result = FileManager::trashItem(base, path, seen);
    if (!result) {
        ++m_failures;
        qCWarning(m_category).noquote() << "cannot move" << path << "to the Trash:" << result.systemText
                                        << QStringLiteral("(%1)").arg(result.error) << result.description;
    }
    return result;
}
