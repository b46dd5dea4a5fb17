/*
 * Each test function runs between init(), which puts a fresh collector in front of the message
 * handler, and cleanup(), which removes it and checks what it caught.
 */
#include "WarningCollector.h"

#include <QTest>

namespace {
WarningCollector *current = nullptr;
}

WarningCollector::WarningCollector()
{
    current = this;
    m_previous = qInstallMessageHandler(&WarningCollector::handle);
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QStringList WarningCollector::take()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_warnings, {});
}

void WarningCollector::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!current)
        return;
    // The program's own diagnostics (categories "clearnook.…") are meant; Qt's and QML's are faults.
    const bool ownDiagnostic = context.category && qstrncmp(context.category, "clearnook.", 10) == 0;
    // A message without a category counts as foreign and is collected.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !ownDiagnostic) {
        QMutexLocker lock(&current->m_mutex);
        current->m_warnings.append(message);
    }
    if (current->m_previous)
        current->m_previous(type, context, message);
}

void WarningFreeTest::init() { m_warnings = std::make_unique<WarningCollector>(); }

void WarningFreeTest::cleanup()
{
    const QStringList seen = m_warnings->take();
    // The collector goes before the check: QVERIFY2 returns from the function on failure, and the
    // handler must be back by then.
    m_warnings.reset();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}
