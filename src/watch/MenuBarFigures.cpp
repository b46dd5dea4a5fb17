/*
 * Works out the menu-bar panel's memory text, shortcut pages and position from its arguments and
 * the edition, keeping no state.
 */
#include "MenuBarFigures.h"

#include "Edition.h"
#include "MainWindow.h"

#include <algorithm>
#include <cmath>

QString MenuBarFigures::memoryValue(double usedFraction)
{
    // NaN or infinity shows as 0, as neither converts to an integer.
    const double percent = std::isfinite(usedFraction) ? std::round(usedFraction * 100) : 0;
    return QString::number(qint64(percent)) + QStringLiteral(" % belegt");
}

QVariantList MenuBarFigures::shortcuts()
{
    QVariantList pages;
    for (const Destination page : {Destination::Overview, Destination::Caches, Destination::LargeFiles,
                                   Destination::Duplicates, Destination::Speed, Destination::Security}) {
        if (Edition::isAvailable(page))
            pages.append(QVariant::fromValue(page));
    }
    return pages;
}

void MenuBarFigures::showMainWindow() { MainWindow::show(); }

QPoint MenuBarFigures::panelPlace(const QRect &available, const std::optional<QRect> &item, QSize size)
{
    if (!item || !item->isValid())
        return {available.right() + 1 - size.width(), available.top()};
    int x = item->left();
    // QRect::right() is the last pixel inside, hence the + 1. With a screen of 0 to 999, an item
    // at 900 to 929 and a width of 300, x becomes 930 - 300 = 630.
    if (x + size.width() > available.right() + 1)
        x = item->right() + 1 - size.width();
    int y = item->bottom() + 1;
    // A tray at the foot of the screen: open above it.
    if (y + size.height() > available.bottom() + 1 && item->top() - size.height() >= available.top())
        y = item->top() - size.height();
    // std::clamp needs ordered bounds; the inner max keeps them so when the panel is larger than
    // the screen, which then pins it to the left or top edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}
