#pragma once

#include "FileManager.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

// Moves what a scan found to the Trash, the same way on every page: each item reached from its
// base and checked against what the scan saw (FileManager::trashItem); a failure is logged with
// the system's text in the caller's category and counted.
//   TrashMoves moves(lcCleanup);
//   if (moves.move(FileScanner::removalBase(item.url), item.url, item.seen)) …
class TrashMoves
{
public:
    using Category = const QLoggingCategory &(*)();

    explicit TrashMoves(Category category)
        : m_category(category)
    {}

    FileManager::Result move(const QString &base, const QString &path, const FileManager::Identity &seen = {});

    int failures() const { return m_failures; }

private:
    Category m_category;
    int m_failures = 0;
};

// Tells, on the main thread, that the program moved something into the Trash (TrashMoves does, from
// any thread), so that whatever shows the Trash's figures reads them again.
class TrashMoved : public QObject
{
    Q_OBJECT

public:
    static TrashMoved &instance(); // shape: one per process, the announcer every page's moves share
    static void announce();

signals:
    void moved();

private:
    TrashMoved() = default;
};
