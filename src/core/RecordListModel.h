#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaProperty>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <type_traits>

// A list of plain records (Q_GADGET structs) as a QML list model. Each property of the record
// is a role of the same name; the role "record" gives the whole record.
//
// setItems() tells views what really changed: nothing when the new list equals the old one,
// row removals when rows were pruned, row insertions when rows were added, changed rows when
// the length stayed, and otherwise one removal and one insertion of the differing middle.
// Views therefore keep their scroll position and delegates instead of being reset.
//
// A selection may mark the rows: the role "chosen" then says what it holds of each row, so that
// delegates bind to their own row and follow every change of the selection.
class RecordListModelBase : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // What a selection tells each row: whether it is chosen.
    class Marks
    {
    public:
        virtual QVariant chosen(const RecordListModelBase &model, int row) const = 0;

    protected:
        ~Marks() = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }
    Q_INVOKABLE QVariant get(int row) const;

    // One selection marks a list at a time; the last one set wins.
    void setMarks(const Marks *marks);
    const Marks *marks() const { return m_marks; }
    // Every row's "chosen" role may have changed.
    void marksChanged();

    static constexpr int ChosenRole = Qt::UserRole - 1;

signals:
    void countChanged();

protected:
    virtual QVariant recordAt(int row) const = 0;
    QVariant chosenAt(int row) const { return m_marks ? m_marks->chosen(*this, row) : QVariant(false); }
    static QHash<int, QByteArray> rolesOf(const QMetaObject &meta);

    static constexpr int RecordRole = Qt::UserRole;
    static constexpr int FirstPropertyRole = Qt::UserRole + 1;

private:
    const Marks *m_marks = nullptr;
};

// Rows are matched by the record's operator==, its identity where a record defines equality so
// (a finding by its URL). SameContent decides whether a matched row still shows the same thing;
// by default it is operator== too. A record whose equality is its identity names a comparator of
// its fields, so that a new level or size of the same finding is shown:
//
//   struct SameFinding {
//       bool operator()(const Finding &a, const Finding &b) const { return a.url == b.url && a.level == b.level; }
//   };
//   RecordListModel<Finding, SameFinding> m_findings;
template <typename Record, typename SameContent = std::equal_to<Record>>
class RecordListModel : public RecordListModelBase
{
public:
    using RecordListModelBase::RecordListModelBase;

    const QList<Record> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Record &record = m_items.at(index.row());
        if (role == RecordRole)
            return QVariant::fromValue(record);
        if (role == ChosenRole)
            return chosenAt(index.row());
        const int property = role - FirstPropertyRole + Record::staticMetaObject.propertyOffset();
        if (role < FirstPropertyRole || property >= Record::staticMetaObject.propertyCount())
            return {};
        return Record::staticMetaObject.property(property).readOnGadget(&record);
    }

    QHash<int, QByteArray> roleNames() const override { return rolesOf(Record::staticMetaObject); }

    // Returns whether anything changed.
    bool setItems(QList<Record> items)
    {
        // Rows that show the same keep the new record all the same, silently: it may carry what
        // no view shows (what a scan saw of a file, checked again when the file is acted on).
        if (sameContent(items)) {
            m_items = std::move(items);
            return false;
        }
        const qsizetype oldCount = m_items.size();
        if (oldCount == 0) {
            // All rows are new: the list is taken as it is, never copied row by row.
            beginInsertRows({}, 0, int(items.size() - 1));
            m_items = std::move(items);
            endInsertRows();
            emit countChanged();
            return true;
        }
        if (!removeMissing(items) && !insertAdded(items) && !changeInPlace(items))
            replaceMiddle(items);
        // Every row now matches its new record; rows whose content differs are refreshed.
        if constexpr (!std::is_same_v<SameContent, std::equal_to<Record>>)
            refreshContent(items);
        m_items = std::move(items);
        if (m_items.size() != oldCount)
            emit countChanged();
        return true;
    }

protected:
    QVariant recordAt(int row) const override
    {
        return row >= 0 && row < m_items.size() ? QVariant::fromValue(m_items.at(row)) : QVariant();
    }

private:
    // The new list is the old one with some rows left out.
    bool removeMissing(const QList<Record> &items)
    {
        if (items.size() >= m_items.size() || !isSubsequence(items, m_items))
            return false;
        qsizetype kept = 0;
        qsizetype row = 0;
        while (row < m_items.size()) {
            if (kept < items.size() && m_items.at(row) == items.at(kept)) {
                ++kept;
                ++row;
                continue;
            }
            qsizetype end = row;
            while (end + 1 < m_items.size() && !(kept < items.size() && m_items.at(end + 1) == items.at(kept)))
                ++end;
            beginRemoveRows({}, int(row), int(end));
            m_items.remove(row, end - row + 1);
            endRemoveRows();
        }
        return true;
    }

    // The new list is the old one with rows added.
    bool insertAdded(const QList<Record> &items)
    {
        if (items.size() <= m_items.size() || !isSubsequence(m_items, items))
            return false;
        qsizetype row = 0;
        while (row < items.size()) {
            if (row < m_items.size() && m_items.at(row) == items.at(row)) {
                ++row;
                continue;
            }
            // Rows up to the next one the old list still holds at this point are new.
            qsizetype end = row;
            while (end + 1 < items.size() && !(row < m_items.size() && items.at(end + 1) == m_items.at(row)))
                ++end;
            beginInsertRows({}, int(row), int(end));
            m_items.insert(row, end - row + 1, Record{});
            for (qsizetype i = row; i <= end; ++i)
                m_items[i] = items.at(i);
            endInsertRows();
            row = end + 1;
        }
        return true;
    }

    bool changeInPlace(const QList<Record> &items)
    {
        if (items.size() != m_items.size())
            return false;
        for (qsizetype row = 0; row < items.size(); ++row) {
            if (m_items.at(row) == items.at(row))
                continue;
            qsizetype end = row;
            while (end + 1 < items.size() && !(m_items.at(end + 1) == items.at(end + 1)))
                ++end;
            for (qsizetype i = row; i <= end; ++i)
                m_items[i] = items.at(i);
            emit dataChanged(index(int(row)), index(int(end)));
            row = end;
        }
        return true;
    }

    void replaceMiddle(const QList<Record> &items)
    {
        qsizetype prefix = 0;
        while (prefix < items.size() && prefix < m_items.size() && items.at(prefix) == m_items.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < items.size() - prefix && suffix < m_items.size() - prefix
               && items.at(items.size() - 1 - suffix) == m_items.at(m_items.size() - 1 - suffix))
            ++suffix;
        const qsizetype oldEnd = m_items.size() - suffix;
        if (oldEnd > prefix) {
            beginRemoveRows({}, int(prefix), int(oldEnd - 1));
            m_items.remove(prefix, oldEnd - prefix);
            endRemoveRows();
        }
        const qsizetype newEnd = items.size() - suffix;
        if (newEnd > prefix) {
            beginInsertRows({}, int(prefix), int(newEnd - 1));
            m_items.insert(prefix, newEnd - prefix, Record{});
            for (qsizetype i = prefix; i < newEnd; ++i)
                m_items[i] = items.at(i);
            endInsertRows();
        }
    }

    bool sameContent(const QList<Record> &items) const
    {
        if (items.size() != m_items.size())
            return false;
        const SameContent same;
        for (qsizetype row = 0; row < items.size(); ++row) {
            if (!same(m_items.at(row), items.at(row)))
                return false;
        }
        return true;
    }

    void refreshContent(const QList<Record> &items)
    {
        const SameContent same;
        for (qsizetype row = 0; row < items.size(); ++row) {
            if (same(m_items.at(row), items.at(row)))
                continue;
            qsizetype end = row;
            while (end + 1 < items.size() && !same(m_items.at(end + 1), items.at(end + 1)))
                ++end;
            for (qsizetype i = row; i <= end; ++i)
                m_items[i] = items.at(i);
            emit dataChanged(index(int(row)), index(int(end)));
            row = end;
        }
    }

    static bool isSubsequence(const QList<Record> &part, const QList<Record> &whole)
    {
        qsizetype found = 0;
        for (qsizetype i = 0; i < whole.size() && found < part.size(); ++i) {
            if (whole.at(i) == part.at(found))
                ++found;
        }
        return found == part.size();
    }

    QList<Record> m_items;
};
