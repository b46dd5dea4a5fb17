/*
 * Keeps the set of chosen keys in m_keys and derives from it what pages show: counts, bytes, the
 * listed chosen keys and each row's mark. Changes to the keys end in update(), which walks the
 * rows with forEachRow(), stores the new figures, has the models refresh their marks and emits
 * changed(). The rows' keys are cached per list, and forgetKeys() drops them when a model reports
 * a change. attach() must run after the models or a role name change, because it resolves the role
 * numbers, connects the signals and registers this object as the models' marks.
 */
#include "RecordSelection.h"

namespace {

// -1 stands for an empty or unknown role name; callers test for a number below 0 before they read
// data.
int roleOf(const QAbstractItemModel &model, const QString &name)
{
    if (name.isEmpty())
        return -1;
    const QHash<int, QByteArray> roles = model.roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (it.value() == name.toUtf8())
            return it.key();
    }
    return -1;
}

// A row's key, or its several keys.
QStringList keysOf(const QVariant &key)
{
    // A string is one key even when it is empty; a value that converts to no list gives no keys.
    return key.typeId() == QMetaType::QString ? QStringList{key.toString()} : key.toStringList();
}

} // namespace

// Flattens the keys of the list's rows into one array. Rows with 1, 3 and 0 keys give starts 0, 1,
// 4, 4, so row 1 owns keys 1 to 3 and row 2 owns none.
void RecordSelection::learnKeys(const List &list) const
{
    list.keys.clear();
    list.starts.clear();
    const int rows = list.model->rowCount();
    list.starts.reserve(rows + 1);
    list.keys.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        list.starts.push_back(list.keys.size());
        list.keys += keysAt(*list.model, row);
    }
    list.starts.push_back(list.keys.size());
    list.keysKnown = true;
}

template <typename Visit>
void RecordSelection::forEachRow(Visit visit) const
{
    for (const List &list : m_lists) {
        if (!list.model)
            continue;
        // A row count that no longer fits the cache means the model changed before its signal
        // arrived here, so the keys are read again.
        if (!list.keysKnown || list.starts.size() != list.model->rowCount() + 1)
            learnKeys(list);
        const QString *keys = list.keys.constData();
        for (int row = 0; row + 1 < list.starts.size(); ++row) {
            const qsizetype begin = list.starts.at(row);
            visit(*list.model, row, std::span<const QString>(keys + begin, size_t(list.starts.at(row + 1) - begin)));
        }
    }
}

void RecordSelection::forgetKeys()
{
    m_chosenRecords.reset();
    for (const List &list : std::as_const(m_lists)) {
        list.keysKnown = false;
        list.keys.clear();
        list.starts.clear();
    }
}

RecordSelection::RecordSelection(QObject *parent)
    : QObject(parent)
{}

// The models hold a pointer to this object as their marks, which must not outlive it.
RecordSelection::~RecordSelection() { detach(); }

QList<QObject *> RecordSelection::models() const
{
    QList<QObject *> models;
    for (const List &list : m_lists)
        models.push_back(list.model.data());
    return models;
}

void RecordSelection::setModels(const QList<QObject *> &models)
{
    // The old models must be let go while m_lists still names them; objects of another type are
    // left out of the new list.
    detach();
    m_lists.clear();
    for (QObject *object : models) {
        if (auto *model = qobject_cast<RecordListModelBase *>(object)) {
            List list;
            list.model = model;
            m_lists.push_back(list);
        }
    }
    attach();
    emit modelsChanged();
}

void RecordSelection::setKeyRole(const QString &role)
{
    if (m_keyRole == role)
        return;
    m_keyRole = role;
    attach();
    emit modelsChanged();
}

void RecordSelection::setSizeRole(const QString &role)
{
    if (m_sizeRole == role)
        return;
    m_sizeRole = role;
    attach();
    emit modelsChanged();
}

void RecordSelection::attach()
{
    for (List &list : m_lists) {
        if (!list.model)
            continue;
        list.keyRole = roleOf(*list.model, m_keyRole);
        list.sizeRole = roleOf(*list.model, m_sizeRole);
        RecordListModelBase *model = list.model;
        // attach() runs again on each role change; without this, signals would be connected twice
        // and each would recount twice.
        disconnect(model, nullptr, this, nullptr);
        // A new list arrives as several removals and insertions and ends with countChanged where
        // its length changed: the figures are worked out once, then or soon after.
        connect(model, &QAbstractItemModel::rowsInserted, this, &RecordSelection::rowsMoved);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordSelection::rowsMoved);
        connect(model, &QAbstractItemModel::rowsMoved, this, &RecordSelection::rowsMoved);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RecordSelection::listChanged);
        connect(model, &RecordListModelBase::countChanged, this, &RecordSelection::listChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &RecordSelection::listChanged);
        // An empty role list, which in Qt means that everything may have changed, also leads to a
        // recount.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    // The marks this selection set change no figure.
                    if (roles != QList<int>{RecordListModelBase::ChosenRole})
                        listChanged();
                });
        model->setMarks(this);
    }
    forgetKeys();
    update();
}

void RecordSelection::detach()
{
    for (const List &list : std::as_const(m_lists)) {
        if (!list.model)
            continue;
        disconnect(list.model, nullptr, this, nullptr);
        // Another selection may have taken the model since; its marks stay.
        if (list.model->marks() == this)
            list.model->setMarks(nullptr);
    }
}

void RecordSelection::rowsMoved()
{
    // The cached keys are dropped at once, though the figures wait: a read before the queued
    // update must not match old keys to new rows.
    forgetKeys();
    if (m_stale)
        return;
    // Five removals in a row queue one update. If listChanged() updates first, m_stale is false
    // again and the queued call does nothing.
    m_stale = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_stale)
                update();
        },
        Qt::QueuedConnection);
}

void RecordSelection::listChanged()
{
    forgetKeys();
    update();
}

void RecordSelection::setChosen(const QString &key, bool chosen)
{
    if (m_keys.contains(key) == chosen)
        return;
    if (chosen)
        m_keys.insert(key);
    else
        m_keys.remove(key);
    update();
}

void RecordSelection::setAllChosen(const QStringList &keys, bool chosen)
{
    // The update waits until the last key, so a thousand keys cost one recount.
    for (const QString &key : keys) {
        if (chosen)
            m_keys.insert(key);
        else
            m_keys.remove(key);
    }
    update();
}

void RecordSelection::replace(const QStringList &keys)
{
    m_keys = QSet<QString>(keys.cbegin(), keys.cend());
    update();
}

QStringList RecordSelection::listedKeys() const
{
    QStringList keys;
    forEachRow([&](const RecordListModelBase &, int, std::span<const QString> rowKeys) {
        for (const QString &key : rowKeys)
            keys.push_back(key);
    });
    return keys;
}

void RecordSelection::clear()
{
    if (m_keys.isEmpty())
        return;
    m_keys.clear();
    update();
}

QStringList RecordSelection::allKeys() const
{
    QStringList keys(m_keys.cbegin(), m_keys.cend());
    keys.sort();
    return keys;
}

QVariantList RecordSelection::chosenRecords() const
{
    if (m_chosenRecords)
        return *m_chosenRecords;
    QVariantList records;
    forEachRow([&](const RecordListModelBase &model, int row, std::span<const QString> keys) {
        if (keys.size() == 1 && m_keys.contains(keys.front()))
            records.push_back(model.get(row));
    });
    m_chosenRecords = records;
    return records;
}

QStringList RecordSelection::keysAt(const RecordListModelBase &model, int row) const
{
    const int keyRole = keyRoleOf(model);
    return keyRole < 0 ? QStringList() : keysOf(model.data(model.index(row), keyRole));
}

int RecordSelection::keyRoleOf(const RecordListModelBase &model) const
{
    for (const List &list : m_lists) {
        if (list.model == &model)
            return list.keyRole;
    }
    return -1;
}

QVariant RecordSelection::chosen(const RecordListModelBase &model, int row) const
{
    const QStringList keys = keysAt(model, row);
    // A row with a list of keys gets a list of marks, however long.
    const int keyRole = keyRoleOf(model);
    // The type of the key role's value decides the shape, not the number of keys: a list holding
    // one key still gets a list. Keys a, b, c with b chosen give false, true, false.
    if (keyRole >= 0 && model.data(model.index(row), keyRole).typeId() != QMetaType::QString) {
        QVariantList marks;
        for (const QString &key : keys)
            marks.push_back(m_keys.contains(key));
        return marks;
    }
    return keys.size() == 1 && m_keys.contains(keys.first());
}

RecordSelection::Figures RecordSelection::recount() const
{
    Figures figures;
    // Nothing chosen counts nothing: a new list of many rows is not walked for it.
    if (m_keys.isEmpty())
        return figures;
    forEachRow([&](const RecordListModelBase &model, int row, std::span<const QString> keys) {
        const int sizeRole = sizeRoleOf(model);
        for (const QString &key : keys) {
            if (!m_keys.contains(key))
                continue;
            // Keys are counted, not rows: a group with two chosen keys adds 2, and its size value
            // twice.
            ++figures.count;
            if (sizeRole >= 0)
                figures.size += model.data(model.index(row), sizeRole).toLongLong();
        }
    });
    return figures;
}

int RecordSelection::sizeRoleOf(const RecordListModelBase &model) const
{
    for (const List &list : m_lists) {
        if (list.model == &model)
            return list.sizeRole;
    }
    return -1;
}

// Clearing m_stale first cancels a queued update that this one makes needless. The figures are
// stored before the models refresh their marks, and changed() comes last, so that its listeners
// find figures and marks in step.
void RecordSelection::update()
{
    m_stale = false;
    m_chosenRecords.reset();
    Figures figures = recount();
    QStringList chosenKeys;
    qsizetype listed = 0;
    if (!m_keys.isEmpty()) {
        forEachRow([&](const RecordListModelBase &, int, std::span<const QString> keys) {
            listed += qsizetype(keys.size());
            for (const QString &key : keys) {
                if (m_keys.contains(key))
                    chosenKeys.push_back(key);
            }
        });
    }
    m_count = figures.count;
    m_size = figures.size;
    m_fully = std::move(figures.fully);
    m_chosenKeys = std::move(chosenKeys);
    // With nothing chosen the walk was skipped and listed is 0, which gives false, as an empty
    // list does. Three listed keys need three chosen ones.
    m_allChosen = listed > 0 && m_chosenKeys.size() == listed;
    for (const List &list : std::as_const(m_lists)) {
        if (list.model)
            list.model->marksChanged();
    }
    emit changed();
}
