#pragma once

#include "Observable.h"
#include "SharedInstance.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

class Defaults;

// The shared state of the permission to read the home folder (QML: the singleton HomeAccess).
//
// The direct edition starts granted and stays so. The store edition starts granted only when
// the bookmark under "BenutzerordnerFreigabe" names the home folder, and is refused otherwise
// until the user chooses the home folder in the open panel of RequiresHomeAccess, which then
// calls grant(). A bookmark is the chosen folder's path; the security-scoped access that a
// Mac's bookmark carries has no counterpart here, so starting and stopping it only moves the
// active folder.
class HomeAccess : public QObject, public SharedInstance<HomeAccess>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isGranted READ isGranted WRITE setGranted NOTIFY isGrantedChanged)
    Q_PROPERTY(QString panelMessage READ panelMessage CONSTANT)
    Q_PROPERTY(QString wrongFolderMessage READ wrongFolderMessage CONSTANT)
    Q_PROPERTY(QString wrongFolderText READ wrongFolderText CONSTANT)

public:
    static constexpr const char *bookmarkKey = "BenutzerordnerFreigabe";

    // `defaults` null: Defaults::shared() at the time of use.
    HomeAccess(bool storeEdition, const QString &home, Defaults *defaults = nullptr, QObject *parent = nullptr);

    bool isGranted() const { return m_isGranted; }
    void setGranted(bool granted) { m_isGranted.set(granted); }
    // The folder whose access the program holds now; empty before the first grant.
    QString activeFolder() const { return m_activeFolder; }

    QString panelMessage() const;
    QString wrongFolderMessage() const;
    QString wrongFolderText() const;

    // The folder chosen in the open panel. Anything but the home folder (both compared in
    // standardized form) leaves everything as it was and gives false, upon which the caller
    // shows the wrong-folder alert; the home folder is kept as the bookmark and granted.
    Q_INVOKABLE bool grant(const QUrl &folder);
    bool grant(const QString &folderPath);

    // The program's home folder, its edition and the shared defaults.
    static HomeAccess *makeShared();

signals:
    void isGrantedChanged();
    void activeFolderChanged();

private:
    Defaults &defaults() const;

    QString m_home;
    QString m_homeName;
    Defaults *m_defaults;
    Observable<bool> m_isGranted{[this] { emit isGrantedChanged(); }, true};
    Observable<QString> m_activeFolder{[this] { emit activeFolderChanged(); }};
};
