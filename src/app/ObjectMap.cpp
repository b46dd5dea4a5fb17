#include "ObjectMap.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

namespace {

// The part of `item` not cut off by an ancestor that clips, in scene coordinates.
QRectF visiblePart(const QQuickItem *item)
{
    QRectF part = item->mapRectToScene(item->boundingRect());
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip())
            part &= above->mapRectToScene(above->boundingRect());
    }
    return part;
}

// Whether the part of `full` outside `area` can be scrolled into sight along each axis.
enum class Hidden { None, Scrolled, Cut };
Hidden hiddenBy(const QRectF &full, const QRectF &area, bool scrollsAcross, bool scrollsDown)
{
    constexpr qreal slack = 0.5;
    const bool across = full.left() < area.left() - slack || full.right() > area.right() + slack;
    const bool down = full.top() < area.top() - slack || full.bottom() > area.bottom() + slack;
    if ((across && !scrollsAcross) || (down && !scrollsDown))
        return Hidden::Cut;
    return across || down ? Hidden::Scrolled : Hidden::None;
}

QString cutOf(const QQuickWindow &window, const QQuickItem *item)
{
    const QRectF full = item->mapRectToScene(item->boundingRect());
    // What must fit inside each clipping item above: the item itself, and above a view that
    // scrolls, that view's own area (the item is scrolled into it, not past the clips above it).
    QRectF subject = full;
    bool scrolledInto = false;
    QRectF shown = full;
    Hidden worst = Hidden::None;
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (!above->clip())
            continue;
        const QRectF area = above->mapRectToScene(above->boundingRect());
        // A scroll view clips as its flickable does and scrolls as far.
        const bool scrolls = above->inherits("QQuickFlickable") || above->inherits("QQuickScrollView");
        const bool across = scrolls && above->property("contentWidth").toReal() > above->width() + 0.5;
        const bool down = scrolls && above->property("contentHeight").toReal() > above->height() + 0.5;
        worst = std::max(worst, hiddenBy(subject, area, across, down));
        if (across || down) {
            subject = area;
            scrolledInto = true;
        }
        shown &= area;
    }
    // What the clipping items leave must lie inside the window: nothing scrolls the window.
    worst =
        std::max(worst, hiddenBy(scrolledInto ? subject : shown, QRectF(QPointF(0, 0), window.size()), false, false));
    return worst == Hidden::Cut ? QStringLiteral("c") : worst == Hidden::Scrolled ? QStringLiteral("s") : QString();
}

// Whether the item's text, or the text of an unnamed item inside it (a button's label), ends
// in an ellipsis because it does not fit.
bool elided(const QQuickItem *item, bool own = true)
{
    if (!item->isVisible() || (!own && !item->objectName().isEmpty()))
        return false;
    if (item->property("truncated").toBool())
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem *child) { return elided(child, false); });
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void describeItem(const QQuickWindow &window, const QQuickItem *item, const QString &above, QString &out)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    QString name = item->objectName();
    // A popup's item, in the overlay, goes by the popup's name.
    if (name.isEmpty() && item->parentItem() && item->parentItem()->inherits("QQuickOverlay") && item->parent()
        && item->parent()->inherits("QQuickPopup"))
        name = item->parent()->objectName();
    QString path = above;
    if (!name.isEmpty()) {
        path = (above.isEmpty() ? QString() : above + QLatin1Char('/')) + oneLine(name);
        const QRectF part = visiblePart(item) & QRectF(QPointF(0, 0), window.size());
        if (!part.isEmpty()) {
            const QPoint topLeft = window.mapToGlobal(part.topLeft().toPoint());
            const QVariant text = item->property("text");
            const QStringList fields{path,
                                     QString::number(topLeft.x()),
                                     QString::number(topLeft.y()),
                                     QString::number(qRound(part.width())),
                                     QString::number(qRound(part.height())),
                                     item->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"),
                                     text.canConvert<QString>() ? oneLine(text.toString()) : QString(),
                                     cutOf(window, item),
                                     elided(item) ? QStringLiteral("e") : QString()};
            out += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
    }
    for (const QQuickItem *child : item->childItems())
        describeItem(window, child, path, out);
}

} // namespace

void ObjectMap::startIfAsked(QObject *parent)
{
    const QString file = qEnvironmentVariable("CLEARNOOK_OBJECT_MAP");
    if (!file.isEmpty())
        new ObjectMap(file, parent);
}

QString ObjectMap::describe()
{
    QString out;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        // From the root, which also holds the overlay of popups, menus and dialogs.
        const QQuickItem *root = quick->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        describeItem(*quick, root, QString(), out);
    }
    return out;
}

ObjectMap::ObjectMap(const QString &file, QObject *parent)
    : QObject(parent),
      m_file(file)
{
    QFile::remove(file + QStringLiteral(".seen"));
    // Polling keeps this out of the program's own paths; ten times a second is enough for a test.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        followFrames();
        write();
    });
    timer->start(100);
}

void ObjectMap::followFrames()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || m_followed.contains(window))
            continue;
        m_followed.insert(window);
        // Emitted on the render thread: the map is written on the main thread.
        connect(quick, &QQuickWindow::frameSwapped, this, &ObjectMap::write, Qt::QueuedConnection);
        connect(quick, &QObject::destroyed, this, [this, window] { m_followed.remove(window); });
    }
}

void ObjectMap::write()
{
    const QString now = describe();
    if (now == m_written)
        return;
    QSaveFile file(m_file);
    if (file.open(QIODevice::WriteOnly) && file.write(now.toUtf8()) >= 0 && file.commit())
        m_written = now;

    QStringList fresh;
    for (const QString &line : now.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QString key = fields.constFirst() + QLatin1Char('\t') + fields.value(6);
        if (!m_seen.contains(key) && !fresh.contains(key))
            fresh.push_back(key);
    }
    if (fresh.isEmpty())
        return;
    QFile seen(m_file + QStringLiteral(".seen")); // shape: the test harness's own file, outside the Mac
    if (seen.open(QIODevice::WriteOnly | QIODevice::Append)
        && seen.write((fresh.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) >= 0) {
        for (const QString &key : std::as_const(fresh))
            m_seen.insert(key);
    }
}
