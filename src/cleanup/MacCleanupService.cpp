#include "MacCleanupService.h"

MacCleanupService::MacCleanupService(QObject *parent)
    : QObject(parent)
{
}
