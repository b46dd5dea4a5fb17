#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// Collects every warning Qt reports while it is alive (QML binding errors, type errors, failed
// imports …) so that a test can fail on them; messages still reach the previous handler. The
// program's own diagnostics (logging categories "clearnook.…") are not collected.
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

// A Qt Test class each of whose functions fails on a warning it caused.
class WarningFreeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

private:
    std::unique_ptr<WarningCollector> m_warnings;
};
