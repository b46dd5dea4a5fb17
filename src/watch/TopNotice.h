#pragma once

#include <QColor>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One notice at the top of the screen: a tile, a title, a line of text and two buttons.
struct TopNotice {
    QUuid id = QUuid::createUuid();
    QString symbol;
    QColor color;
    QString title;
    QString text;
    QString primary;
    QString secondary;
    std::function<void()> onPrimary;
    std::function<void()> onSecondary;
    // Seconds until the notice closes itself; absent: it stays until answered.
    std::optional<double> autoHide = 30.0;
};
