#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

struct passwd;

// The user's home folder as the user database records it.
namespace UserHome {

// Absolute path, computed once on first use (safe against concurrent first use).
QString url();

// The home named by a user-database entry; the file manager's home when there is no entry or
// it names no home directory.
QString fromEntry(const passwd *entry);

} // namespace UserHome

// QML: UserHome.url (path), UserHome.name (its last component), UserHome.fileUrl (for dialogs).
class UserHomeInfo : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(UserHome)
    QML_SINGLETON
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QUrl fileUrl READ fileUrl CONSTANT)

public:
    using QObject::QObject;

    QString url() const { return UserHome::url(); }
    QString name() const;
    QUrl fileUrl() const { return QUrl::fromLocalFile(UserHome::url()); }
};
