#pragma once

#include "Destination.h"

#include <QObject>
#include <QQmlEngine>

// The edition the program is built as: the direct edition, or the store edition with
// cmake -DCLEARNOOK_APP_STORE=ON.
namespace Edition {

inline constexpr bool isAppStore = CLEARNOOK_APP_STORE;

// Whether the edition offers the page; every page in this build.
bool isAvailable(Destination destination);

} // namespace Edition

// QML: Edition.isAppStore, Edition.isAvailable(Destination.Trash).
class EditionInfo : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Edition)
    QML_SINGLETON
    Q_PROPERTY(bool isAppStore READ appStore CONSTANT)

public:
    using QObject::QObject;

    bool appStore() const { return Edition::isAppStore; }
    Q_INVOKABLE bool isAvailable(Destinations::Destination destination) const
    {
        return Edition::isAvailable(destination);
    }
};
