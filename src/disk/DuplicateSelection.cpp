/*
 * Turns ticked paths into totals, row states and a request to trash them. The ticks are url keys
 * held by the base class, while the groups come from the finder, whose file and folder lists are
 * both read for a recount. Changed groups lead to an update, and the end of a trash run clears the
 * ticks.
 */
#include "DuplicateSelection.h"

#include "DuplicateFinder.h"
#include "DuplicateRows.h"

DuplicateSelection::DuplicateSelection(QObject *parent)
    : RecordSelection(parent)
{
    setKeyRole(QStringLiteral("url"));
    setFinder(DuplicateFinder::shared());
}

void DuplicateSelection::setFinder(DuplicateFinder *finder)
{
    // The null signal and slot match every connection from the old finder to this object, so its
    // later signals can no longer clear or update the selection.
    if (m_finder)
        disconnect(m_finder, nullptr, this, nullptr);
    m_finder = finder;
    if (m_finder) {
        connect(m_finder, &DuplicateFinder::groupsChanged, this, &DuplicateSelection::update);
        connect(m_finder, &DuplicateFinder::trashFinished, this, &DuplicateSelection::clear);
    }
    update();
}

void DuplicateSelection::selectCopies(bool folders)
{
    if (!m_finder)
        return;
    QStringList copies;
    for (const DupGroup &group : folders ? m_finder->folderGroups() : m_finder->fileGroups()) {
        // An absent original compares unequal to every url, so all copies of such a group are
        // collected.
        const std::optional<QString> original = group.originalUrl();
        for (const DupItem &item : group.items) {
            if (item.url != original)
                copies.push_back(item.url);
        }
    }
    setAllChosen(copies, true);
}

void DuplicateSelection::moveToTrash()
{
    if (m_finder)
        m_finder->startTrashing(QStringList(keys().begin(), keys().end()));
}

namespace {

// Null for a model of another type or a row out of range; callers then treat the row as not
// selectable.
const DupRow *dupRowAt(const RecordListModelBase &model, int row)
{
    const auto *rows = qobject_cast<const DuplicateRows *>(&model);
    return rows && row >= 0 && row < rows->items().size() ? &rows->items().at(row) : nullptr;
}

} // namespace

QVariant DuplicateSelection::chosen(const RecordListModelBase &model, int row) const
{
    const DupRow *dupRow = dupRowAt(model, row);
    if (!dupRow)
        return false;
    return dupRow->kind == DupRow::Copy   ? contains(dupRow->url)
           : dupRow->kind == DupRow::Foot ? isFullyChosen(dupRow->groupId)
                                          : false;
}

QStringList DuplicateSelection::keysAt(const RecordListModelBase &model, int row) const
{
    const DupRow *dupRow = dupRowAt(model, row);
    return dupRow && dupRow->kind == DupRow::Copy ? QStringList{dupRow->url} : QStringList();
}

RecordSelection::Figures DuplicateSelection::recount() const
{
    Figures figures;
    if (!m_finder)
        return figures;
    QSet<QString> folderCopies;
    for (const DupGroup &group : m_finder->folderGroups()) {
        for (const DupItem &item : group.items) {
            if (contains(item.url))
                folderCopies.insert(item.url);
        }
    }
    // Tests parent folders only, nearest first: "/a/b/c.txt" looks up "/a/b", then "/a". Cutting
    // at slashes keeps "/a/bc" from counting as inside "/a/b". Stopping at index 0 also keeps the
    // next search start from becoming -1, which Qt reads as the last character.
    const auto insideChosenFolder = [&](const QString &url) {
        for (qsizetype slash = url.lastIndexOf(u'/'); slash > 0; slash = url.lastIndexOf(u'/', slash - 1)) {
            if (folderCopies.contains(url.left(slash)))
                return true;
        }
        return false;
    };
    for (const QList<DupGroup> *list : {&m_finder->fileGroups(), &m_finder->folderGroups()}) {
        for (const DupGroup &group : *list) {
            qint64 ticked = 0;
            bool all = !group.items.isEmpty();
            for (const DupItem &item : group.items) {
                const bool isTicked = contains(item.url);
                ticked += isTicked ? 1 : 0;
                all = all && (isTicked || insideChosenFolder(item.url));
            }
            figures.count += int(ticked);
            // Only ticked copies add bytes. With three copies of 10 bytes, two ticked and one
            // inside a ticked folder, this adds 20 and the group is still fully chosen.
            figures.size += ticked * group.size;
            if (all)
                figures.fully.insert(group.id);
        }
    }
    return figures;
}
