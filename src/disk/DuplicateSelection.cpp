#include "DuplicateSelection.h"

#include "DuplicateFinder.h"

DuplicateSelection::DuplicateSelection(QObject *parent)
    : QObject(parent)
{
    setFinder(DuplicateFinder::shared());
}

void DuplicateSelection::setFinder(DuplicateFinder *finder)
{
    if (m_finder)
        disconnect(m_finder, nullptr, this, nullptr);
    m_finder = finder;
    if (m_finder)
        connect(m_finder, &DuplicateFinder::groupsChanged, this, &DuplicateSelection::update);
    update();
}

void DuplicateSelection::setChosen(const QString &url, bool chosen)
{
    if (m_urls.contains(url) == chosen)
        return;
    if (chosen)
        m_urls.insert(url);
    else
        m_urls.remove(url);
    update();
}

void DuplicateSelection::clear()
{
    if (m_urls.isEmpty())
        return;
    m_urls.clear();
    update();
}

void DuplicateSelection::selectCopies(bool folders)
{
    if (!m_finder)
        return;
    for (const DupGroup &group : folders ? m_finder->folderGroups() : m_finder->fileGroups()) {
        const std::optional<QString> original = group.originalUrl();
        for (const DupItem &item : group.items) {
            if (item.url != original)
                m_urls.insert(item.url);
        }
    }
    update();
}

double DuplicateSelection::moveToTrash()
{
    const qint64 freed = m_finder ? m_finder->trash(m_urls) : 0;
    m_urls.clear();
    update();
    return double(freed);
}

void DuplicateSelection::update()
{
    m_count = 0;
    m_size = 0;
    m_fully.clear();
    if (m_finder) {
        QSet<QString> folderCopies;
        for (const DupGroup &group : m_finder->folderGroups()) {
            for (const DupItem &item : group.items) {
                if (m_urls.contains(item.url))
                    folderCopies.insert(item.url);
            }
        }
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
                    const bool isTicked = m_urls.contains(item.url);
                    ticked += isTicked ? 1 : 0;
                    all = all && (isTicked || insideChosenFolder(item.url));
                }
                m_count += int(ticked);
                m_size += ticked * group.size;
                if (all)
                    m_fully.insert(group.id);
            }
        }
    }
    ++m_revision;
    emit changed();
}
