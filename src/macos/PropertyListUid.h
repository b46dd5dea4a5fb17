#pragma once

#include <QDebug>
#include <QMetaType>

namespace PropertyList {

// A keyed archive's object reference: a type of its own, never taken for an integer. The XML
// form writes it as a dictionary whose one key is "CF$UID", and reads such a dictionary back as one.
struct Uid {
    quint32 value = 0;
    bool operator==(const Uid &) const = default;
};
QDebug operator<<(QDebug debug, const Uid &uid);

} // namespace PropertyList

Q_DECLARE_METATYPE(PropertyList::Uid)
