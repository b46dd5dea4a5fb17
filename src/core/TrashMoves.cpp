/*
 * Moves items to the Trash one by one and gathers the paths that are gone, whether moved or
 * already missing. The destructor sends them in a single announcement, so one TrashMoves object
 * lives as long as its batch. Lists that receive the Removal can ask covers() whether a path of
 * theirs went with it.
 */
#include "TrashMoves.h"

#include <QCoreApplication>

#include <cerrno>

TrashMoves::~TrashMoves() { Removals::announce(Removal(m_gone, {}, true)); }

bool TrashMoves::isGone(const FileManager::Result &result)
{
    return result.error == FileManager::macErrorNumber(ENOENT);
}

QString TrashMoves::named(const QString &name, const FileManager::Result &result)
{
    const QString where = FileManager::whereItLies(result);
    return where.isEmpty() ? name : name + QStringLiteral(" – ") + where;
}

FileManager::Result TrashMoves::move(const QString &base, const QString &path, const FileManager::Identity &seen)
{
    FileManager::Result result = FileManager::trashItem(base, path, seen);
    if (result) {
        m_gone.append(path);
    } else if (isGone(result)) {
        qCInfo(m_category).noquote() << "not moved to the Trash:" << path << "is gone already";
        m_gone.append(path);
    } else {
        ++m_failures;
        qCWarning(m_category).noquote() << "cannot move" << path << "to the Trash:" << result.systemText
                                        << QStringLiteral("(%1)").arg(result.error) << result.description;
    }
    return result;
}

bool Removal::covers(const QString &path) const
{
    // The sets are built on the first lookup; items added after that are not seen.
    if (m_items.isEmpty() && m_emptied.isEmpty()) {
        m_items = QSet<QString>(items.cbegin(), items.cend());
        m_emptied = QSet<QString>(emptied.cbegin(), emptied.cend());
    }
    if (m_items.contains(path))
        return true;
    // For /a/b/c this looks up /a/b, then /a, and stops before the root. An emptied folder does
    // not cover itself, only what lies below it.
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
        const QString folder = path.left(slash);
        if (m_items.contains(folder) || m_emptied.contains(folder))
            return true;
    }
    return false;
}

Removals &Removals::instance()
{
    static Removals removals;
    return removals;
}

void Removals::announce(const Removal &removal)
{
    if (removal.items.isEmpty() && removal.emptied.isEmpty())
        return;
    // The lambda holds its own copy of the removal, and the queued call runs in the application
    // object's thread; without such an object nothing is sent.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [removal] { emit instance().removed(removal); }, Qt::QueuedConnection);
}
