/*
 * Offers one cached memory reading to QML as three read-only properties. They share a single
 * change signal, so bindings read all of them again after refresh().
 */
#pragma once

#include "PerformanceProbe.h"

#include <QObject>
#include <QQmlEngine>

// The memory figures for QML: read when made and on each refresh().
class MemoryReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double usedFraction READ usedFraction NOTIFY changed)
    Q_PROPERTY(int pressure READ pressure NOTIFY changed)
    Q_PROPERTY(QString pressureText READ pressureText NOTIFY changed)

public:
    explicit MemoryReader(QObject *parent = nullptr);

    double usedFraction() const { return m_info.usedFraction(); }
    int pressure() const { return m_info.pressure; }
    QString pressureText() const { return m_info.pressureText(); }

    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    // Replaced as a whole, so the three getters describe the same moment.
    MemoryInfo m_info;
};
