#pragma once

#include "Destination.h"

#include <QObject>
#include <QQmlEngine>
#include <QRect>
#include <QSize>
#include <QVariantList>

#include <optional>

// The menu-bar panel's rules, for QML as the singleton MenuBarFigures.
class MenuBarFigures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Above nine tenths used, the storage meter turns red.
    Q_INVOKABLE static bool storageCritical(double usedFraction) { return usedFraction > 0.9; }
    // "63 % belegt": the used share in whole percent, halves away from zero.
    Q_INVOKABLE static QString memoryValue(double usedFraction);
    // 2 (red) from pressure 4, 1 (orange) from 2, else 0.
    Q_INVOKABLE static int memoryLevel(int pressure) { return pressure >= 4 ? 2 : pressure >= 2 ? 1 : 0; }
    // The shortcuts' pages that the edition offers, in order.
    Q_INVOKABLE static QVariantList shortcuts();

    // Brings the main window to the front.
    Q_INVOKABLE static void showMainWindow();

    // Where a panel of `size` opens: under the menu-bar item, its right edge at the item's right edge
    // when there is no room to its right, inside `available`; without an item, at the top right.
    static QPoint panelPlace(const QRect &available, const std::optional<QRect> &item, QSize size);
};
