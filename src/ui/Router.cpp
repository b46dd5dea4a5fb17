#include "Router.h"

namespace {
QPointer<Router> sharedRouter;
}

Router::Router(QObject *parent)
    : QObject(parent)
{
}

Router *Router::shared()
{
    if (!sharedRouter)
        sharedRouter = new Router(nullptr); // lives for the rest of the run
    return sharedRouter;
}

void Router::setShared(Router *router)
{
    sharedRouter = router;
}

Router *Router::create(QQmlEngine *, QJSEngine *)
{
    Router *router = shared();
    // The engines share the router; none of them may delete it.
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    return router;
}
