/*
 * Turns the finder's duplicate groups into one flat list for the page: each group becomes a head,
 * its copies and a foot, with the display text already made. A new finder, a switch between files
 * and folders, or groupsChanged leads to rebuild(), which makes all rows afresh and passes them to
 * setItems().
 */
#include "DuplicateRows.h"

#include "ByteText.h"
#include "DateText.h"
#include "DuplicateFinder.h"

DuplicateRows::DuplicateRows(QObject *parent)
    : RecordListModel<DupRow, SameDupRow>(parent)
{
    setFinder(DuplicateFinder::shared());
}

void DuplicateRows::setFinder(DuplicateFinder *finder)
{
    // Without this the former finder's signals would still rebuild the rows; a null finder is
    // allowed and leaves the list empty.
    if (m_finder)
        disconnect(m_finder, nullptr, this, nullptr);
    m_finder = finder;
    if (m_finder)
        connect(m_finder, &DuplicateFinder::groupsChanged, this, &DuplicateRows::rebuild);
    rebuild();
}

void DuplicateRows::setFolders(bool folders)
{
    if (m_folders == folders)
        return;
    m_folders = folders;
    emit foldersChanged();
    rebuild();
}

void DuplicateRows::rebuild()
{
    QList<DupRow> rows;
    const QList<DupGroup> none;
    // Binds to the finder's own list without copying; `none` is a named local so that all branches
    // are lvalues.
    const QList<DupGroup> &groups = !m_finder ? none : m_folders ? m_finder->folderGroups() : m_finder->fileGroups();
    if (m_folders && !groups.isEmpty()) {
        DupRow note;
        note.key = QStringLiteral("note");
        note.kind = DupRow::Note;
        rows.push_back(note);
    }
    for (const DupGroup &group : groups) {
        DupRow head;
        head.key = QStringLiteral("h") + group.id;
        head.kind = DupRow::Head;
        head.groupId = group.id;
        head.title = group.name;
        const QString count = QString::number(group.items.size());
        head.detail = group.isFolder
                          ? count + QStringLiteral(" gleiche Ordner · je ") + byteText(group.size)
                                + QStringLiteral(" · ") + QString::number(group.fileCount) + QStringLiteral(" Dateien")
                          : count + QStringLiteral(" Kopien · je ") + byteText(group.size);
        head.wasted = byteText(group.wasted()) + QStringLiteral(" doppelt");
        head.url = group.items.isEmpty() ? QString() : group.items.first().url;
        rows.push_back(head);
        const std::optional<QString> original = group.originalUrl();
        for (const DupItem &item : group.items) {
            DupRow copy;
            // The group id and path together tell copies apart; the leading letter separates them
            // from the group's head and foot.
            copy.key = QStringLiteral("c") + group.id + u'\n' + item.url;
            copy.kind = DupRow::Copy;
            copy.groupId = group.id;
            copy.url = item.url;
            // "/a/b.txt" gives "b.txt"; with no slash, -1 + 1 = 0 keeps the whole text.
            const QString ownName = item.url.mid(item.url.lastIndexOf(u'/') + 1);
            copy.location = group.isFolder ? item.location + u'/' + ownName : item.location;
            if (!group.isFolder && ownName != group.name)
                copy.fileName = ownName;
            if (item.modified)
                copy.modified = QStringLiteral("Geändert ") + DateText::abbreviatedWithTime(*item.modified);
            // When the group has no original, the empty optional equals no url and no copy is
            // marked.
            copy.isOriginal = item.url == original;
            rows.push_back(copy);
        }
        DupRow foot;
        foot.key = QStringLiteral("f") + group.id;
        foot.kind = DupRow::Foot;
        foot.groupId = group.id;
        rows.push_back(foot);
    }
    setItems(std::move(rows));
}
