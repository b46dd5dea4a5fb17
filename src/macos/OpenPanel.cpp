#include "OpenPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <tuple>

namespace {

// The message as a line above the folders, where a Mac's panel shows it (the title alone is easily
// missed). Qt's panel is a grid: its rows move down one to make room.
void showMessageLine(QFileDialog &panel, const QString &message)
{
    auto *grid = qobject_cast<QGridLayout *>(panel.layout());
    if (!grid || message.isEmpty())
        return;
    std::vector<std::tuple<QLayoutItem *, int, int, int, int>> items;
    while (grid->count() > 0) {
        int row, column, rows, columns;
        grid->getItemPosition(0, &row, &column, &rows, &columns);
        items.emplace_back(grid->takeAt(0), row, column, rows, columns);
    }
    const int width = grid->columnCount();
    for (const auto &[item, row, column, rows, columns] : items)
        grid->addItem(item, row + 1, column, rows, columns);
    auto *line = new QLabel(message, &panel);
    line->setObjectName(QStringLiteral("openPanelMessage"));
    // Plain text: a message may hold a folder's name, which is never read as markup.
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    grid->addWidget(line, 0, 0, 1, width);
}

} // namespace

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
    showMessageLine(panel, message);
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
