#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects every warning Qt reports while it is alive (QML binding errors, type errors, failed
// imports …) so that a test can fail on them; messages still reach the previous handler.
class WarningCollector
{
public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector &) = delete;
    WarningCollector &operator=(const WarningCollector &) = delete;

    QStringList take();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    QStringList m_warnings;
};
