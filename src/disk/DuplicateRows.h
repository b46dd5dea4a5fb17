#pragma once

#include "RecordListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

class DuplicateFinder;

// One row of the duplicates page's list: the folder note, a group card's head, one of its copies,
// or its foot (where the warning goes when every copy is chosen). A card is its head, copies and
// foot in a row, so that a list of many thousands of copies builds only the rows on screen.
struct DupRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(QString groupId MEMBER groupId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString wasted MEMBER wasted)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(QString fileName MEMBER fileName)
    Q_PROPERTY(QString modified MEMBER modified)
    Q_PROPERTY(bool isOriginal MEMBER isOriginal)

public:
    enum Kind { Note, Head, Copy, Foot };
    Q_ENUM(Kind)

    QString key; // identity: kind, group and copy
    int kind = Head;
    QString groupId;
    QString title;    // head: the group's name
    QString detail;   // head: "2 Kopien · je 3 MB"
    QString wasted;   // head: "3 MB doppelt"
    QString url;      // head: the first copy, for the icon; copy: the copy
    QString location; // copy: where it lies
    QString fileName; // copy: its own name where it differs from the group's
    QString modified; // copy: "Geändert …", or empty
    bool isOriginal = false;

    bool operator==(const DupRow &other) const { return key == other.key; }
};

struct SameDupRow {
    bool operator()(const DupRow &a, const DupRow &b) const
    {
        return a.key == b.key && a.title == b.title && a.detail == b.detail && a.wasted == b.wasted && a.url == b.url
               && a.location == b.location && a.fileName == b.fileName && a.modified == b.modified
               && a.isOriginal == b.isOriginal;
    }
};

// The rows of one of the finder's lists, following it as it changes.
class DuplicateRows : public RecordListModel<DupRow, SameDupRow>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool folders READ folders WRITE setFolders NOTIFY foldersChanged)

public:
    explicit DuplicateRows(QObject *parent = nullptr);
    void setFinder(DuplicateFinder *finder);

    bool folders() const { return m_folders; }
    void setFolders(bool folders);

signals:
    void foldersChanged();

private:
    void rebuild();

    DuplicateFinder *m_finder = nullptr;
    bool m_folders = false;
};
