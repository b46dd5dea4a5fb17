#include "ObjectMap.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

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
                                     text.canConvert<QString>() ? oneLine(text.toString()) : QString()};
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
        const QString key = fields.constFirst() + QLatin1Char('\t') + fields.constLast();
        if (!m_seen.contains(key) && !fresh.contains(key))
            fresh.push_back(key);
    }
    if (fresh.isEmpty())
        return;
    QFile seen(m_file + QStringLiteral(".seen"));
    if (seen.open(QIODevice::WriteOnly | QIODevice::Append)
        && seen.write((fresh.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) >= 0) {
        for (const QString &key : std::as_const(fresh))
            m_seen.insert(key);
    }
}
