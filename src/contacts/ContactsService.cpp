#include "ContactsService.h"

ContactsService::ContactsService(QObject *parent)
    : QObject(parent)
{}
