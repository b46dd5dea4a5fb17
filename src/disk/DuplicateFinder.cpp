#include "DuplicateFinder.h"

DuplicateFinder::DuplicateFinder(QObject *parent)
    : QObject(parent)
{}
