#pragma once

#include "Observable.h"

#include <QObject>
#include <QString>
#include <QTimer>

// The menu-bar item's free-space text, refreshed every 60 s from the home volume.
class MenuBarStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit MenuBarStatus(QObject *parent = nullptr);

    QString text() const { return m_text; }
    Q_INVOKABLE void refresh();

signals:
    void textChanged();

private:
    Observable<QString> m_text{[this] { emit textChanged(); }};
    QTimer m_timer;
};
