#include "DiskService.h"

DiskService::DiskService(QObject *parent)
    : QObject(parent)
{}
