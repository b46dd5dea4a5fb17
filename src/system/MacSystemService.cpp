#include "MacSystemService.h"

MacSystemService::MacSystemService(QObject *parent)
    : QObject(parent)
{}
