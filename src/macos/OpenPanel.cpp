#include "OpenPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace OpenPanel {

std::optional<QStringList> chooseFolders(const QString &prompt, const QString &message)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    QFileDialog panel(nullptr, message, QDir::homePath());
    panel.setObjectName(QStringLiteral("openPanel"));
    // Not the platform's dialog: its own can neither take several folders nor be driven in tests.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setFileMode(QFileDialog::Directory);
    panel.setLabelText(QFileDialog::Accept, prompt);
    panel.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    panel.setLabelText(QFileDialog::FileName, QStringLiteral("Ordner:"));
    panel.setLabelText(QFileDialog::LookIn, QStringLiteral("Ort:"));
    panel.setLabelText(QFileDialog::FileType, QStringLiteral("Art:"));
    for (auto *view : panel.findChildren<QAbstractItemView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList folders;
    for (const QString &path : panel.selectedFiles()) {
        if (QFileInfo(path).isDir())
            folders.push_back(QDir::cleanPath(path));
    }
    return folders;
}

} // namespace OpenPanel
