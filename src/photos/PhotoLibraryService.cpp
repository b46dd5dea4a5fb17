#include "PhotoLibraryService.h"

PhotoLibraryService::PhotoLibraryService(QObject *parent)
    : QObject(parent)
{}
