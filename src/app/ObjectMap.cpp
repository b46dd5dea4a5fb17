#include "ObjectMap.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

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

// For a view that scrolls down: "t" while it stands at its top, "b" at its end, both when it has
// nothing to scroll; empty for other items.
QString scrollEnds(const QQuickItem *item)
{
    const QQuickItem *flickable = item;
    if (item->inherits("QQuickScrollView"))
        flickable = item->property("contentItem").value<QQuickItem *>();
    if (!flickable || !flickable->inherits("QQuickFlickable"))
        return {};
    return (flickable->property("atYBeginning").toBool() ? QStringLiteral("t") : QString())
           + (flickable->property("atYEnd").toBool() ? QStringLiteral("b") : QString());
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// settling: the item lies in a popup that is still opening or already closing; a click on it
// may be taken by the transition rather than by the item.
void describeItem(const QQuickWindow &window, const QQuickItem *item, const QString &above, bool settling, QString &out)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    QString name = item->objectName();
    // A popup's item, in the overlay, goes by the popup's name.
    if (item->parentItem() && item->parentItem()->inherits("QQuickOverlay") && item->parent()
        && item->parent()->inherits("QQuickPopup")) {
        if (name.isEmpty())
            name = item->parent()->objectName();
        settling = settling || !item->parent()->property("opened").toBool();
    }
    QString path = above;
    if (!name.isEmpty()) {
        path = (above.isEmpty() ? QString() : above + QLatin1Char('/')) + oneLine(name);
        const QRectF part = visiblePart(item) & QRectF(QPointF(0, 0), window.size());
        if (!part.isEmpty()) {
            const QPoint topLeft = window.mapToGlobal(part.topLeft().toPoint());
            const QVariant text = item->property("text");
            const QStringList fields{path, QString::number(topLeft.x()), QString::number(topLeft.y()),
                                     QString::number(qRound(part.width())), QString::number(qRound(part.height())),
                                     item->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"),
                                     text.canConvert<QString>() ? oneLine(text.toString()) : QString(),
                                     cutOf(window, item), elided(item) ? QStringLiteral("e") : QString(),
                                     // Replaced by the drawn mark in write(); a settling item never gets it.
                                     settling ? QStringLiteral("~") : QString(), scrollEnds(item)};
            out += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
    }
    for (const QQuickItem *child : item->childItems())
        describeItem(window, child, path, settling, out);
}

} // namespace

void ObjectMap::startIfAsked(QObject *parent)
{
    const QString file = qEnvironmentVariable("CLEARNOOK_OBJECT_MAP");
    if (!file.isEmpty())
        new ObjectMap(file, parent);
}

QString ObjectMap::describe(const QQuickWindow &window)
{
    // From the root, which also holds the overlay of popups, menus and dialogs.
    const QQuickItem *root = window.contentItem();
    while (root->parentItem())
        root = root->parentItem();
    QString out;
    describeItem(window, root, QString(), false, out);
    return out;
}

ObjectMap::ObjectMap(const QString &file, QObject *parent)
    : QObject(parent),
      m_file(file)
{
    QFile::remove(file + QStringLiteral(".seen"));
    QFile::remove(file + QStringLiteral(".clicks"));
    QCoreApplication::instance()->installEventFilter(this);
    // Polling keeps this out of the program's own paths; ten times a second is enough for a test.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ObjectMap::write);
    timer->start(100);
}

bool ObjectMap::eventFilter(QObject *watched, QEvent *event)
{
    // Items get the same event after their window: only the window's copy is counted.
    if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType()) {
        const QPointF at = static_cast<QMouseEvent *>(event)->globalPosition();
        const QString line = QStringLiteral("%1\t%2\t%3\t%4\n")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(++m_releases)
                                 .arg(qRound(at.x()))
                                 .arg(qRound(at.y()));
        QSaveFile file(m_file + QStringLiteral(".clicks"));
        if (file.open(QIODevice::WriteOnly) && file.write(line.toUtf8()) >= 0)
            file.commit();
    }
    return QObject::eventFilter(watched, event);
}

void ObjectMap::followFrames()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || m_frames.contains(quick))
            continue;
        const auto frames = std::make_shared<Frames>();
        m_frames.insert(quick, frames);
        // The frame's number is taken on the main thread just before the scene is synchronized
        // (nothing else runs there between the two), and carried with that scene to its swap on the
        // render thread: a frame swapped with number n shows what the items were before n began.
        connect(
            quick, &QQuickWindow::afterAnimating, this, [frames] { ++frames->begun; }, Qt::DirectConnection);
        connect(
            quick, &QQuickWindow::afterSynchronizing, this, [frames] { frames->synced.store(frames->begun.load()); },
            Qt::DirectConnection);
        connect(
            quick, &QQuickWindow::frameSwapped, this, [frames] { frames->drawn.store(frames->synced.load()); },
            Qt::DirectConnection);
        connect(quick, &QQuickWindow::frameSwapped, this, &ObjectMap::write, Qt::QueuedConnection);
        connect(quick, &QObject::destroyed, this, [this, quick] { m_frames.remove(quick); });
    }
}

void ObjectMap::write()
{
    // A window shown since the last look is followed before its lines are: the frames counted
    // from now on are the ones that can show them.
    followFrames();
    QString now;
    QHash<QString, quint64> since;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        const std::shared_ptr<Frames> frames = m_frames.value(quick);
        const quint64 drawn = frames->drawn.load();
        // A line not seen before is in the items' state from now on: the next frame begun shows it.
        const quint64 next = frames->begun.load() + 1;
        const QString prefix = QString::number(quintptr(quick), 16) + QLatin1Char('\t');
        bool waiting = false;
        for (const QString &line : describe(*quick).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QStringList fields = line.split(QLatin1Char('\t'));
            const QString key = prefix + line;
            const quint64 first = m_since.value(key, next);
            since.insert(key, first);
            const bool settled = fields.at(9).isEmpty() && drawn >= first;
            waiting = waiting || !settled;
            fields[9] = settled ? QStringLiteral("d") : QString();
            now += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
        // Nothing else may ask for a frame when an item changed without changing how it looks.
        if (waiting)
            quick->update();
    }
    m_since = since;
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
