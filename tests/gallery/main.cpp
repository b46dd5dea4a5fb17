#include "Application.h"
#include "QmlImports.h"
#include "Theme.h"
#include "UiSetup.h"
#include "WarningCollector.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QtMath>

#include <cstdio>

namespace {

// Lets animations run and the window render for `ms` milliseconds.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The items named "section:<name>", to be saved one by one as well.
void collectSections(QQuickItem *item, QList<QQuickItem *> &sections)
{
    if (item->objectName().startsWith(QLatin1String("section:")))
        sections.append(item);
    for (QQuickItem *child : item->childItems())
        collectSections(child, sections);
}

// The part of a picture of the window that shows `item`.
QImage pictureOf(const QImage &window, const QQuickItem *item)
{
    const qreal ratio = window.devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return window.copy(QRect(qFloor(area.x() * ratio), qFloor(area.y() * ratio), qCeil(area.width() * ratio),
                             qCeil(area.height() * ratio)));
}

// The motion section, frame by frame: the figure changes at the first frame and rolls, the busy
// tile pulses. Twelve frames in a row, as fast as the window is grabbed (a grab takes a while), in
// rows of four.
bool saveMotion(QQuickView &view, const QString &file)
{
    QQuickItem *section = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("motion"));
    QObject *figure = view.rootObject()->findChild<QObject *>(QStringLiteral("motionFigure"));
    if (!section || !figure)
        return false;
    const bool up = figure->property("text").toString() == QLatin1String("41 GB");
    figure->setProperty("text", up ? QStringLiteral("42 GB") : QStringLiteral("41 GB"));
    QList<QImage> frames;
    for (int i = 0; i < 12; ++i) {
        settle(30);
        frames.append(pictureOf(view.grabWindow(), section));
    }
    const QSize cell = frames.first().size() + QSize(12, 12);
    QImage sheet(cell.width() * 4, cell.height() * 3, QImage::Format_ARGB32);
    sheet.fill(Theme::dark() ? Qt::black : Qt::white);
    QPainter painter(&sheet);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QPoint corner(int(i % 4) * cell.width(), int(i / 4) * cell.height());
        painter.drawImage(corner, frames.at(i));
    }
    painter.end();
    return sheet.save(file);
}

} // namespace

// Renders Gallery.qml in light and in dark and saves components-light.png, components-dark.png
// and one picture per section into the folder given as the only argument.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("components"));

    WarningCollector warnings;
    Ui::registerFonts();
    QQmlEngine engine;
    Application::prepareEngine(engine);
    Ui::registerImageProviders(engine);
    QQuickView view(&engine, nullptr);
    view.setColor(Qt::transparent);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(GALLERY_QML)));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    view.show();

    QList<QQuickItem *> sections;
    collectSections(view.rootObject(), sections);
    for (const bool dark : {false, true}) {
        Theme::shared()->setDark(dark);
        settle(2500);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage image = view.grabWindow();
        if (image.isNull() || !image.save(out.filePath(QStringLiteral("components-%1.png").arg(mode)))) {
            std::fprintf(stderr, "could not save the %s picture\n", qPrintable(mode));
            return 1;
        }
        for (QQuickItem *section : sections) {
            const QString name = section->objectName().mid(8);
            pictureOf(image, section).save(out.filePath(QStringLiteral("components/%1-%2.png").arg(name, mode)));
        }
        if (!saveMotion(view, out.filePath(QStringLiteral("components/motion-%1.png").arg(mode)))) {
            std::fprintf(stderr, "could not save the %s motion picture\n", qPrintable(mode));
            return 1;
        }
    }

    const QStringList seen = warnings.take();
    for (const QString &warning : seen)
        std::fprintf(stderr, "Qt warning: %s\n", qPrintable(warning));
    std::printf("saved to %s\n", qPrintable(out.absolutePath()));
    return seen.isEmpty() ? 0 : 1;
}
