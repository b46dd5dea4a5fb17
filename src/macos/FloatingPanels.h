#pragma once

class QWindow;

// What a notice at the top of the screen needs of the window system.
namespace FloatingPanels {

// Whether translucent windows are blended with what lies below them (a compositor runs). It may
// change at any time: ask each time.
bool translucencyComposited();

// Makes the window float above every other window, on every workspace, without ever taking the
// focus. Call before it is first shown.
void keepAboveWithoutFocus(QWindow *window);

} // namespace FloatingPanels
