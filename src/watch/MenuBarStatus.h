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
    Q_PROPERTY(QString freeText READ freeText NOTIFY freeTextChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit MenuBarStatus(QObject *parent);

    QString freeText() const { return m_freeText; }
    Q_INVOKABLE void refresh();

signals:
    void freeTextChanged();

private:
    Observable<QString> m_freeText{[this] { emit freeTextChanged(); }};
    QTimer m_timer;
};
