#pragma once

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>

// Byte counts and dates as the user reads them, for QML: Format.byteText(size) …
class Format : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Sizes reach QML as doubles (exact up to 2^53 bytes).
    Q_INVOKABLE static QString byteText(double bytes);
    Q_INVOKABLE static QString abbreviated(const QDateTime &date);
    Q_INVOKABLE static QString abbreviatedWithTime(const QDateTime &date);
    Q_INVOKABLE static QString longWithTime(const QDateTime &date);
    Q_INVOKABLE static QString relative(const QDateTime &date);
    Q_INVOKABLE static QString relative(const QDateTime &date, const QDateTime &now);
};
