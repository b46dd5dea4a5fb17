#pragma once

#include "FileManager.h"

#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// Moves what a scan found to the Trash, the same way on every page: each item reached from its
// base and checked against what the scan saw (FileManager::trashItem); a failure is logged with
// the system's text in the caller's category and counted. An item that is no longer there is no
// failure: it is gone, as the user wanted. What went, moved or gone, is told to every list
// (Removals) once, when the moves end.
//   TrashMoves moves(lcCleanup);
//   if (moves.move(FileScanner::removalBase(item.url), item.url, item.seen)) …
class TrashMoves
{
public:
    using Category = const QLoggingCategory &(*)();

    explicit TrashMoves(Category category)
        : m_category(category)
    {}
    TrashMoves(const TrashMoves &) = delete;
    TrashMoves &operator=(const TrashMoves &) = delete;
    ~TrashMoves();

    FileManager::Result move(const QString &base, const QString &path, const FileManager::Identity &seen = {});

    int failures() const { return m_failures; }
    // Whether a move failed only because nothing was there any more.
    static bool isGone(const FileManager::Result &result);
    // A failed row's name as a failure lists it, with where its item lies now when a running
    // program took its place meanwhile: "Cache – liegt jetzt als „Cache (nicht entfernt)“ im selben
    // Ordner".
    static QString named(const QString &name, const FileManager::Result &result);

private:
    Category m_category;
    int m_failures = 0;
    QStringList m_gone;
};

// What the program took away, as lists hear of it: items moved to the Trash or removed for good
// (each with everything below it), and folders emptied in place (what was below them).
struct Removal {
    Removal(QStringList items = {}, QStringList emptied = {}, bool intoTrash = false)
        : items(std::move(items)),
          emptied(std::move(emptied)),
          intoTrash(intoTrash)
    {}

    QStringList items;
    QStringList emptied;
    bool intoTrash = false;

    // Whether `path` is one of the items, lies below one, or lies below an emptied folder.
    bool covers(const QString &path) const;

private:
    mutable QSet<QString> m_items; // the items, for looking up a path's folders one by one
    mutable QSet<QString> m_emptied;
};

// Tells, on the main thread, what the program itself moved into the Trash or removed, from any
// page and any thread: every service that lists or counts files drops those entries and updates
// its figures, and whatever shows the Trash's figures reads them again.
class Removals : public QObject
{
    Q_OBJECT

public:
    static Removals &instance(); // shape: one per process, the announcer every page's removals share
    // From any thread; nothing is told for an empty removal.
    static void announce(const Removal &removal);

signals:
    void removed(const Removal &removal);

private:
    Removals() = default;
};
