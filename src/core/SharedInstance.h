#pragma once

#include <QJSEngine>
#include <QPointer>

class QQmlEngine;

// The run's one instance of a service that QML reads as a singleton. The application makes it
// and hands it to setShared() before any QML is loaded; without one (tests, the load test) the
// first caller creates one that lives for the rest of the run. Every engine gets the same
// instance from create() and none of them owns it.
//
// T derives from SharedInstance<T> and has no default constructor: with one, QML would build an
// instance of its own instead of asking create(). The first caller's instance is `new T(nullptr)`,
// or what T's own `static T *makeShared()` returns where it needs more than that.
template <typename T>
class SharedInstance
{
public:
    static T *shared()
    {
        if (!instance()) {
            if constexpr (requires { T::makeShared(); })
                instance() = T::makeShared();
            else
                instance() = new T(nullptr);
        }
        return instance();
    }

    static void setShared(T *object) { instance() = object; }

    static T *create(QQmlEngine *, QJSEngine *)
    {
        T *object = shared();
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

private:
    static QPointer<T> &instance()
    {
        static QPointer<T> object;
        return object;
    }
};
