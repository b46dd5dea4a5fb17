/*
 * Reads the free space once at construction, then again on each timer tick, and publishes it as
 * text.
 */
#include "MenuBarStatus.h"

#include "ByteText.h"
#include "StorageInfo.h"

MenuBarStatus::MenuBarStatus(QObject *parent)
    : QObject(parent)
{
    refresh();
    m_timer.setInterval(60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, &MenuBarStatus::refresh);
    m_timer.start();
}

void MenuBarStatus::refresh() { m_freeText.set(byteText(StorageInfo::current().available)); }
