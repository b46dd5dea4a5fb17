#pragma once

#include "RecordSelection.h"

#include <QtQml/qqmlregistration.h>

class DuplicateFinder;

// The copies chosen on the duplicates page, keyed by their path, over both lists of the finder
// whichever tab shows: a copy counts with its group's size, and a group all of whose copies count
// as chosen (ticked, or inside a ticked folder copy) is fully chosen. On the page's rows (its
// `models`, DuplicateRows, key role "url") a copy is chosen when ticked and a card's foot when
// its group is fully chosen. One per page.
class DuplicateSelection : public RecordSelection
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DuplicateSelection(QObject *parent = nullptr);
    // Tests give a finder of their own.
    void setFinder(DuplicateFinder *finder);

    // Every copy of the list's groups but each group's original.
    Q_INVOKABLE void selectCopies(bool folders);
    // Starts moving the chosen copies to the Trash through the finder; the selection empties when
    // the move has ended.
    Q_INVOKABLE void moveToTrash();

    QVariant chosen(const RecordListModelBase &model, int row) const override;

protected:
    Figures recount() const override;
    // Only a copy's row stands for its path; a head's shows the first copy's.
    QStringList keysAt(const RecordListModelBase &model, int row) const override;

private:
    DuplicateFinder *m_finder = nullptr;
};
