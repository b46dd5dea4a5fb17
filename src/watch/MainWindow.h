#pragma once

#include <functional>

// Brings the program's main window to the front (shown, raised, activated), made anew if needed.
// The application installs how; the menu-bar panel, the notices and a second start use it.
namespace MainWindow {

void setShow(std::function<void()> show);
void show();

} // namespace MainWindow
