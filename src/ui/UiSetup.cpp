/*
 * Registers fonts once per process and the file icon provider once per engine. Theme's constructor
 * triggers the font part, which in turn reads Theme's static family and size.
 */
#include "UiSetup.h"

#include "FileIconProvider.h"
#include "Icons.h"
#include "Theme.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>

namespace Ui {

void registerFonts()
{
    static bool done = false;
    // Without a QGuiApplication this returns before done is set, so a later call can still
    // register.
    if (done || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    done = true;

    // Debian installs both for fontconfig too; registering them here keeps the program
    // independent of the font configuration it finds.
    QFontDatabase::addApplicationFont(QString::fromLatin1(Icons::fontFile));
    const QDir inter(QStringLiteral("/usr/share/fonts/opentype/inter"));
    for (const QString &name : inter.entryList({QStringLiteral("Inter-*.otf")}, QDir::Files, QDir::Name))
        QFontDatabase::addApplicationFont(inter.filePath(name));

    // Starts from the current application font, so its other attributes are kept.
    QFont font = QGuiApplication::font();
    font.setFamily(Theme::fontFamily());
    font.setPixelSize(Theme::bodySize());
    QGuiApplication::setFont(font);
}

void registerImageProviders(QQmlEngine &engine)
{
    // The engine owns the provider it is given; the check keeps a second call from replacing it.
    if (!engine.imageProvider(QString::fromLatin1(FileIconProvider::id)))
        engine.addImageProvider(QString::fromLatin1(FileIconProvider::id), new FileIconProvider);
}

} // namespace Ui
