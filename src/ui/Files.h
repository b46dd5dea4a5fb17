#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QTimer>

// What AppIcon asks of the file system. `epoch` moves on every few seconds (and on refresh()),
// so that bindings reading it test again whether their file still exists: the existence test
// is never cached for longer.
class Files : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int epoch READ epoch NOTIFY epochChanged)

public:
    static constexpr int recheckInterval = 2000;

    // Also gives the engine the icon provider, so that AppIcon works in any engine.
    static Files *create(QQmlEngine *engine, QJSEngine *);

    int epoch() const { return m_epoch; }

    // Whether something exists at the absolute path (links followed).
    Q_INVOKABLE static bool exists(const QString &path);
    // "image://fileicon/…" for the path, percent-encoded.
    Q_INVOKABLE static QString iconSource(const QString &path);
    // Makes every binding on `epoch` test again now.
    Q_INVOKABLE void refresh();

signals:
    void epochChanged();

private:
    explicit Files(QObject *parent = nullptr);

    int m_epoch = 0;
    QTimer m_timer;
};
