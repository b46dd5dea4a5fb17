#pragma once

#include "Observable.h"
#include "SharedInstance.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The menu-bar item's free-space text, refreshed every 60 s from the home volume.
class MenuBarStatus : public QObject, public SharedInstance<MenuBarStatus>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit MenuBarStatus(QObject *parent);

    QString text() const { return m_text; }
    Q_INVOKABLE void refresh();

signals:
    void textChanged();

private:
    Observable<QString> m_text{[this] { emit textChanged(); }};
    QTimer m_timer;
};
