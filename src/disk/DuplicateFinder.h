#pragma once

#include "DupGroup.h"
#include "DuplicateScanner.h"
#include "Observable.h"
#include "Operation.h"
#include "SharedInstance.h"
#include "TrashMoves.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Duplicate files and folders: the search settings, the search in the background, its groups,
// and moving chosen copies to the Trash so that one copy of every content stays. Main thread only.
//
// QML reads it as the singleton DuplicateFinder (module Clearnook.Disk); it may write the settings
// and clear the message. The groups reach the page through its row model (DuplicateRows).
class DuplicateFinder : public QObject, public SharedInstance<DuplicateFinder>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isTrashing READ isTrashing NOTIFY isTrashingChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(int minimumKB READ minimumKB WRITE setMinimumKB NOTIFY minimumKBChanged)
    Q_PROPERTY(bool wholeDisk READ wholeDisk WRITE setWholeDisk NOTIFY wholeDiskChanged)
    Q_PROPERTY(QStringList extraFolders READ extraFolders WRITE setExtraFolders NOTIFY extraFoldersChanged)
    Q_PROPERTY(int fileGroupCount READ fileGroupCount NOTIFY groupsChanged)
    Q_PROPERTY(int folderGroupCount READ folderGroupCount NOTIFY groupsChanged)
    Q_PROPERTY(double wasted READ wastedValue NOTIFY groupsChanged)

public:
    using Scan = std::function<DuplicateScanner::Result(const QList<DuplicateScanner::Root> &roots, qint64 minimumBytes,
                                                        const DuplicateScanner::Progress &progress)>;
    // Whether the copy at `path` holds the content of the group `groupId` now (as
    // DuplicateScanner::holdsContent); called on a worker thread. Tests hold it or change copies.
    using Prove = std::function<bool(const QString &path, const QString &groupId, FileManager::Identity *found,
                                     DuplicateScanner::Proven *proven)>;
    // Asks the user for folders; none when the panel was cancelled.
    using ChooseFolders = std::function<std::optional<QStringList>()>;

    // No default argument: QML would build its own service with it instead of asking create().
    explicit DuplicateFinder(QObject *parent);

    bool isScanning() const { return m_isScanning; }
    bool isTrashing() const { return m_isTrashing; }
    bool hasScanned() const { return m_hasScanned; }
    QString progress() const { return m_progress; }
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message.set(message); }
    int minimumKB() const { return m_minimumKB; }
    void setMinimumKB(int kib) { m_minimumKB.set(kib); }
    bool wholeDisk() const { return m_wholeDisk; }
    void setWholeDisk(bool on) { m_wholeDisk.set(on); }
    QStringList extraFolders() const { return m_extraFolders; }
    void setExtraFolders(const QStringList &folders) { m_extraFolders.set(folders); }

    const QList<DupGroup> &fileGroups() const { return m_fileGroups; }
    const QList<DupGroup> &folderGroups() const { return m_folderGroups; }
    int fileGroupCount() const { return int(m_fileGroups.size()); }
    int folderGroupCount() const { return int(m_folderGroups.size()); }
    // Bytes freed by keeping one copy of everything found.
    qint64 wasted() const;

    // The search roots: the six home folders or the whole disk, then the extra folders by their names.
    QList<DuplicateScanner::Root> folders() const;

    QCoro::Task<> scan();
    Q_INVOKABLE void startScan();
    // Appends the folders the user picks to extraFolders, each once.
    Q_INVOKABLE void addFolder();
    Q_INVOKABLE void removeFolder(const QString &path);

    // Moves the chosen copies to the Trash; returns the bytes freed. A copy counts as chosen when
    // it is, or lies inside a chosen folder copy. A group all of whose copies count as chosen is
    // left whole, with every chosen folder copy holding one of them; so is a group none of whose
    // unchosen copies is still there as found (told). Copies inside a moved folder copy go with it.
    // Before a group's first move, one of its unchosen copies must be shown to hold the content the
    // search compared, read again now; else nothing of the group moves (told). Each chosen copy is
    // read again likewise right before its move: one that no longer holds it stays and counts as
    // a failure, logged as skipped. Once it is read, the copy that stays and the chosen one must
    // both still be as they were read; else the chosen copy stays, and with a changed kept copy
    // the rest of its group too (told). The reading and the moves run on a worker; the groups,
    // `message` and trashFinished() follow on this thread. One run at a time: a second start while
    // one runs does nothing. Quitting waits for the run.
    QCoro::Task<qint64> trash(QSet<QString> chosen);
    Q_INVOKABLE void startTrashing(const QStringList &chosen);

    Q_INVOKABLE void revealInFinder(const QString &path) const;
    Q_INVOKABLE QString displayName(const QString &path) const;

    // Tests search their own trees and answer the panel.
    void setScan(Scan scan) { m_scan = std::move(scan); }
    void setChooseFolders(ChooseFolders choose) { m_chooseFolders = std::move(choose); }
    void setProve(Prove prove) { m_prove = std::move(prove); }
    void setGroups(QList<DupGroup> files, QList<DupGroup> folders);

signals:
    void isScanningChanged();
    void isTrashingChanged();
    // A move of chosen copies has ended and its groups and message are published.
    void trashFinished(double freed);
    void hasScannedChanged();
    void progressChanged();
    void messageChanged();
    void minimumKBChanged();
    void wholeDiskChanged();
    void extraFoldersChanged();
    void groupsChanged();

private:
    void dropRemoved(const Removal &removal);
    double wastedValue() const { return double(wasted()); }
    // Takes the moved copies, and whatever lay inside the moved folder copies, out of the groups.
    void setGroupsAfterTrash(const QSet<QString> &moved, const QSet<QString> &movedFolders);

    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<bool> m_isTrashing{[this] { emit isTrashingChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    Observable<QString> m_progress{[this] { emit progressChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
    Observable<int> m_minimumKB{[this] { emit minimumKBChanged(); }, 1024};
    Observable<bool> m_wholeDisk{[this] { emit wholeDiskChanged(); }};
    Observable<QStringList> m_extraFolders{[this] { emit extraFoldersChanged(); }};
    QList<DupGroup> m_fileGroups;
    QList<DupGroup> m_folderGroups;
    Scan m_scan;
    Prove m_prove;
    ChooseFolders m_chooseFolders;
    Operation m_search{QStringLiteral("duplicate search"), [this](bool busy) { m_isScanning.set(busy); }};
    Operation m_trashing{QStringLiteral("duplicate move to the Trash"), [this](bool busy) { m_isTrashing.set(busy); },
                         Operation::SecondStart::ReturnsAtOnce};
};
