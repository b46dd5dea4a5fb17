#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>

// The program's mark for the menu-bar item: a ring open at the upper right with a four-pointed
// sparkle in the gap, on an 18 × 18 point canvas.
namespace MenuBarLogo {

inline constexpr double canvas = 18;

// The ring's centre line and the sparkle, in canvas points with y growing upwards.
QPainterPath ring();
QPainterPath sparkle();

// The mark `pixels` square, drawn in one colour as a template image is tinted: the light
// appearance's text colour unless told otherwise.
QImage image(int pixels, QColor color = QColor(0, 0, 0, 217));

} // namespace MenuBarLogo
