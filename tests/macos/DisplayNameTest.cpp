/*
 * Checks the names FileManager::displayName gives for home folders, system folders and application
 * bundles against a table of exact German strings, so it needs a system that answers in German.
 */
#include "FileManager.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(FileManager, DisplayNameAsAGermanFinderShowsIt)
{
    // An empty home would turn the rows below into paths at the root, such as /Desktop, so the
    // test ends here instead.
    const QString home = QFile::decodeName(UserFolders::userHome());
    ASSERT_FALSE(home.isEmpty());
    const std::pair<QString, QString> cases[] = {
        {home + "/Desktop", "Schreibtisch"},
        {home + "/Documents", "Dokumente"},
        {home + "/Documents/", "Dokumente"},
        {home + "/Movies", "Filme"},
        {home + "/Music", "Musik"},
        {home + "/Pictures", "Bilder"},
        {home + "/Public", "Öffentlich"},
        {home + "/Downloads", "Downloads"},
        {home + "/Library", "Library"},
        // Only the home's own folders are translated.
        {home + "/Documents/Music", "Music"},
        {"/Users/Shared/Documents", "Documents"},
        {home, home.mid(home.lastIndexOf('/') + 1)},
        {"/Applications", "Programme"},
        {"/Applications/", "Programme"},
        {"/Users", "Benutzer"},
        {"/Users/Shared", "Für alle Benutzer"},
        {"/Applications/Safari.app", "Safari"},
        {"/Applications/Old.APP", "Old"},
        {"/Applications/Utilities/Terminal.app", "Terminal"},
        {"/Applications/.app", ".app"},
        {"/Applications/Notes.appx", "Notes.appx"},
        {"/Library/Caches", "Caches"},
        {home + "/Library/Containers/\u0001klein", "\u0001klein"},
        {"/", "/"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed path tells which row
    // it was.
    for (const auto &[path, name] : cases)
        EXPECT_EQ(FileManager::displayName(path), name) << path.toStdString();
}
