/*
 * Hands out single records, announces changed selection marks and numbers a record's properties as
 * model roles.
 */
#include "RecordListModel.h"

QVariant RecordListModelBase::get(int row) const { return recordAt(row); }

void RecordListModelBase::setMarks(const Marks *marks)
{
    if (m_marks == marks)
        return;
    m_marks = marks;
    marksChanged();
}

void RecordListModelBase::marksChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {ChosenRole});
}

QHash<int, QByteArray> RecordListModelBase::rolesOf(const QMetaObject &meta)
{
    QHash<int, QByteArray> roles{{RecordRole, "record"}, {ChosenRole, "chosen"}};
    // Counted from the type's own first property, the same offset data() uses to turn a role back
    // into a property.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        roles.insert(FirstPropertyRole + i - meta.propertyOffset(), meta.property(i).name());
    return roles;
}
