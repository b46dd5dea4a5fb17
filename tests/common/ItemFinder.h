#pragma once

#include <QQuickItem>
#include <QString>

// The first item named `name` beneath `item`, itself included, depth first; with `shownOnly`, the
// first that is visible (a page keeps hidden twins of some controls, e.g. in a closed state).
inline QQuickItem *findItem(QQuickItem *item, const QString &name, bool shownOnly = false)
{
    if (item->objectName() == name && (!shownOnly || item->isVisible()))
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name, shownOnly))
            return found;
    }
    return nullptr;
}

// Every item beneath `root`, itself left out, named `name` (every one for an empty name), in the
// order of a depth-first walk.
inline QList<QQuickItem *> itemsBelow(QQuickItem *root, const QString &name = {})
{
    QList<QQuickItem *> found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (name.isEmpty() || child->objectName() == name)
            found.append(child);
        found.append(itemsBelow(child, name));
    }
    return found;
}
