#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The open panel: the user picks folders, several at once or one typed as a path. Runs modally
// on the main thread; none when the user cancels or no panel can be shown.
namespace OpenPanel {

std::optional<QStringList> chooseFolders(const QString &prompt, const QString &message);

} // namespace OpenPanel
