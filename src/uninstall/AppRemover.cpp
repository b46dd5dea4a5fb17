#include "AppRemover.h"

AppRemover::AppRemover(QObject *parent)
    : QObject(parent)
{}
