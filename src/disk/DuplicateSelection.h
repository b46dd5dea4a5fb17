#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class DuplicateFinder;

// The copies chosen on the duplicates page, over both lists of the finder, with what the page
// shows of them kept up to date as it changes: how many are ticked, their bytes, and the groups
// all of whose copies count as chosen (ticked, or inside a ticked folder copy). One per page.
class DuplicateSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(double size READ sizeValue NOTIFY changed)
    Q_PROPERTY(int fullyChosenCount READ fullyChosenCount NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    // Counts up on every change, for bindings that ask a function.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit DuplicateSelection(QObject *parent = nullptr);
    // Tests give a finder of their own.
    void setFinder(DuplicateFinder *finder);

    int count() const { return m_count; }
    qint64 size() const { return m_size; }
    int fullyChosenCount() const { return int(m_fully.size()); }
    bool isEmpty() const { return m_urls.isEmpty(); }
    int revision() const { return m_revision; }
    const QSet<QString> &urls() const { return m_urls; }

    Q_INVOKABLE bool contains(const QString &url) const { return m_urls.contains(url); }
    Q_INVOKABLE bool isFullyChosen(const QString &groupId) const { return m_fully.contains(groupId); }
    Q_INVOKABLE void setChosen(const QString &url, bool chosen);
    Q_INVOKABLE void clear();
    // Every copy of the list's groups but each group's original.
    Q_INVOKABLE void selectCopies(bool folders);
    // Moves the chosen copies to the Trash through the finder, empties the selection and returns
    // the bytes freed.
    Q_INVOKABLE double moveToTrash();

signals:
    void changed();

private:
    double sizeValue() const { return double(m_size); }
    void update();

    DuplicateFinder *m_finder = nullptr;
    QSet<QString> m_urls;
    int m_count = 0;
    qint64 m_size = 0;
    QSet<QString> m_fully;
    int m_revision = 0;
};
