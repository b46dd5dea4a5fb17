/*
 * Decides whether the program counts as allowed to read the home folder. The constructor settles
 * the starting state from the edition and the stored bookmark, and the URL form of grant() hands
 * local paths to the path form, which stores, activates and announces the choice in that order.
 */
#include "HomeAccess.h"

#include "Defaults.h"
#include "Edition.h"
#include "UserHome.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The path of a URL's standardized form: "." and ".." resolved, no trailing slash.
QString standardized(const QString &path) { return QDir::cleanPath(path); }

} // namespace

HomeAccess::HomeAccess(bool storeEdition, const QString &home, Defaults *defaults, QObject *parent)
    : QObject(parent),
      m_home(home),
      m_homeName(QFileInfo(standardized(home)).fileName()),
      m_defaults(defaults)
{
    // The flag is true from its initializer, so this edition needs no bookmark and leaves the
    // active folder empty.
    if (!storeEdition)
        return;
    // The parameter hides the method of the same name, hence `this->`.
    const QString bookmark = this->defaults().value(QLatin1String(bookmarkKey)).toString();
    // "/home/a/" matches "/home/a", as both clean to the latter.
    if (!bookmark.isEmpty() && standardized(bookmark) == standardized(m_home))
        m_activeFolder.set(bookmark);
    else
        m_isGranted.set(false);
}

Defaults &HomeAccess::defaults() const { return m_defaults ? *m_defaults : *Defaults::shared(); }

QString HomeAccess::panelMessage() const
{
    return QStringLiteral("Wähle deinen Benutzerordner „") + m_homeName
           + QStringLiteral("“, damit Clearnook darin große und doppelte Dateien finden kann. Gelöscht wird nur, "
                            "was du auswählst – und zuerst in den Papierkorb.");
}

QString HomeAccess::wrongFolderMessage() const { return QStringLiteral("Bitte den Benutzerordner wählen"); }

QString HomeAccess::wrongFolderText() const
{
    return QStringLiteral("Clearnook braucht den ganzen Ordner „") + m_homeName
           + QStringLiteral("“ (das Haus-Symbol), nicht einen Ordner darin.");
}

bool HomeAccess::grant(const QUrl &folder)
{
    if (!folder.isLocalFile())
        return false;
    return grant(folder.toLocalFile());
}

bool HomeAccess::grant(const QString &folderPath)
{
    if (folderPath.isEmpty() || standardized(folderPath) != standardized(m_home))
        return false;
    defaults().setValue(QLatin1String(bookmarkKey), folderPath);
    // Stopping the previous folder's access and starting the new one: see the class comment.
    m_activeFolder.set(folderPath);
    // Set last, so that whoever reacts to isGrantedChanged finds the new active folder in place.
    m_isGranted.set(true);
    return true;
}

HomeAccess *HomeAccess::makeShared() { return new HomeAccess(Edition::isAppStore, UserHome::url()); }
