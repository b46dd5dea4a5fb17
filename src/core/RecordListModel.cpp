#include "RecordListModel.h"

QVariant RecordListModelBase::get(int row) const { return recordAt(row); }

QHash<int, QByteArray> RecordListModelBase::rolesOf(const QMetaObject &meta)
{
    QHash<int, QByteArray> roles{{RecordRole, "record"}};
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        roles.insert(FirstPropertyRole + i - meta.propertyOffset(), meta.property(i).name());
    return roles;
}
