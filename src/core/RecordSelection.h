#pragma once

#include "RecordListModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <span>

// The rows a page has ticked, by key, over one or more lists. Keys outlive the rows: a key whose
// row is no longer listed counts for nothing but comes back ticked with its row. The figures
// count only listed rows. The lists' role "chosen" says what the selection holds of each row: a
// bool, or one bool per key where the key role gives a row several keys (a group of photos).
//
// Pages with a rule of their own (the copies of duplicate groups) derive and recount.
class RecordSelection : public QObject, public RecordListModelBase::Marks
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QObject *> models READ models WRITE setModels NOTIFY modelsChanged)
    // The role that gives a row's key, or a list of keys.
    Q_PROPERTY(QString keyRole READ keyRole WRITE setKeyRole NOTIFY modelsChanged)
    // The role that gives a row's bytes; none counts nothing.
    Q_PROPERTY(QString sizeRole READ sizeRole WRITE setSizeRole NOTIFY modelsChanged)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(double size READ sizeValue NOTIFY changed)
    // No key at all, listed or not.
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    // Rows are listed and every one is chosen.
    Q_PROPERTY(bool allChosen READ allChosen NOTIFY changed)
    // The chosen keys that are listed, in list order.
    Q_PROPERTY(QStringList chosenKeys READ chosenKeys NOTIFY changed)
    // Their records (rows with one key).
    Q_PROPERTY(QVariantList chosenRecords READ chosenRecords NOTIFY changed)
    // The groups whose every member counts as chosen, where a page has that rule.
    Q_PROPERTY(int fullyChosenCount READ fullyChosenCount NOTIFY changed)

public:
    explicit RecordSelection(QObject *parent = nullptr);
    ~RecordSelection() override;

    QList<QObject *> models() const;
    void setModels(const QList<QObject *> &models);
    QString keyRole() const { return m_keyRole; }
    void setKeyRole(const QString &role);
    QString sizeRole() const { return m_sizeRole; }
    void setSizeRole(const QString &role);

    int count() const { return m_count; }
    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_keys.isEmpty(); }
    bool allChosen() const { return m_allChosen; }
    QStringList chosenKeys() const { return m_chosenKeys; }
    int fullyChosenCount() const { return int(m_fully.size()); }
    const QSet<QString> &keys() const { return m_keys; }

    Q_INVOKABLE bool contains(const QString &key) const { return m_keys.contains(key); }
    Q_INVOKABLE bool isFullyChosen(const QString &group) const { return m_fully.contains(group); }
    Q_INVOKABLE void setChosen(const QString &key, bool chosen);
    Q_INVOKABLE void toggle(const QString &key) { setChosen(key, !contains(key)); }
    Q_INVOKABLE void setAllChosen(const QStringList &keys, bool chosen);
    // The keys given and no others.
    Q_INVOKABLE void replace(const QStringList &keys);
    // Every listed row, besides what is chosen.
    Q_INVOKABLE void chooseAll() { setAllChosen(listedKeys(), true); }
    // The keys of every listed row, in list order.
    Q_INVOKABLE QStringList listedKeys() const;
    Q_INVOKABLE void clear();
    // Every key, listed or not, in sorted order.
    Q_INVOKABLE QStringList allKeys() const;
    // The listed records whose key is chosen, in list order. Kept until the next change: QML reads
    // a list property again for every element it touches, so that building it on each read made
    // a walk over n ticked rows cost n lists.
    QVariantList chosenRecords() const;

    QVariant chosen(const RecordListModelBase &model, int row) const override;

signals:
    void changed();
    void modelsChanged();

protected:
    struct Figures {
        int count = 0;
        qint64 size = 0;
        QSet<QString> fully;
    };
    // What the figures are; by default the listed chosen rows and their bytes.
    virtual Figures recount() const;
    // The chosen keys, the figures and every row's mark are worked out again.
    void update();
    // The keys of a row: one, several (a group) or none; by default what the key role gives.
    virtual QStringList keysAt(const RecordListModelBase &model, int row) const;
    // Calls visit(model, row, keys) for every listed row, keys a std::span<const QString>.
    template <typename Visit>
    void forEachRow(Visit visit) const;

private:
    void attach();
    void detach();
    void rowsMoved();
    void listChanged();
    // The rows' keys are read again on the next pass.
    void forgetKeys();
    double sizeValue() const { return double(m_size); }
    int keyRoleOf(const RecordListModelBase &model) const;
    int sizeRoleOf(const RecordListModelBase &model) const;

    struct List {
        QPointer<RecordListModelBase> model;
        int keyRole = -1;
        int sizeRole = -1;
        // Every row's keys, one after another, and where each row's begin (one more than there
        // are rows): a tick on a long list then reads no row again.
        mutable QStringList keys;
        mutable QList<qsizetype> starts;
        mutable bool keysKnown = false;
    };
    void learnKeys(const List &list) const;

    QList<List> m_lists;
    QString m_keyRole;
    QString m_sizeRole;
    QSet<QString> m_keys;
    int m_count = 0;
    qint64 m_size = 0;
    bool m_allChosen = false;
    QStringList m_chosenKeys;
    mutable std::optional<QVariantList> m_chosenRecords;
    QSet<QString> m_fully;
    bool m_stale = false;
};
