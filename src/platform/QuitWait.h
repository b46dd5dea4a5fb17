#pragma once

#include <QString>
#include <QStringList>

// What a page shows while applications are asked to quit before their files are touched: the
// names being waited for, in the order they were asked. Empty for no names.
QString quitWaitText(const QStringList &names);
