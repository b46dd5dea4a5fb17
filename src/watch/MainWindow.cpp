/*
 * Holds one replaceable callback; show() calls it, and does nothing until setShow() has installed
 * one.
 */
#include "MainWindow.h"

namespace MainWindow {

namespace {
std::function<void()> &installed()
{
    static std::function<void()> show;
    return show;
}
} // namespace

void setShow(std::function<void()> show) { installed() = std::move(show); }

void show()
{
    if (installed())
        installed()();
}

} // namespace MainWindow
