/*
 * Only passes the parent on; the header's Observable members hold the state.
 */
#include "Router.h"

Router::Router(QObject *parent)
    : QObject(parent)
{}
