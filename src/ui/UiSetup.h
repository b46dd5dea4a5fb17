#pragma once

class QQmlEngine;

namespace Ui {

// Makes the icon font and Inter known to the program and Inter its default font. Safe to call
// more than once; needs a running QGuiApplication.
void registerFonts();

// The image providers of the shared components: "fileicon" (image://fileicon/<path>).
void registerImageProviders(QQmlEngine &engine);

} // namespace Ui
