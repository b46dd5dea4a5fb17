#pragma once

#include <QString>

// The file manager's trash operation and the names the Finder shows.
namespace FileManager {

// Moves the item at `path` into the Trash of its owner's home (`~/.Trash` of the current user),
// as the Finder would: a name already taken there gets the time of the move before its
// extension ("Bericht 14.05.33.pdf"), then " 2", " 3" … after that while it is still taken.
// Returns false, and leaves the item where it was, when it cannot be moved: nothing there, no
// right to move it, or the Trash cannot be made.
bool trashItem(const QString &path);

// The name the Finder shows for `path` on a German Mac: the home's Desktop, Documents, Movies,
// Music, Pictures and Public folders, /Applications, /Users and /Users/Shared by their German
// names; an application without its ".app"; anything else by its last path component.
QString displayName(const QString &path);

} // namespace FileManager
