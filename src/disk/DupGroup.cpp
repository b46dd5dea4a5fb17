/*
 * Picks a group's oldest copy in one pass, comparing dates as milliseconds; an empty group gives
 * none, and an undated copy wins only if no copy has a date.
 */
#include "DupGroup.h"

#include <limits>

std::optional<QString> DupGroup::originalUrl() const
{
    const auto age = [](const DupItem &item) {
        if (item.created)
            return item.created->toMSecsSinceEpoch();
        if (item.modified)
            return item.modified->toMSecsSinceEpoch();
        return std::numeric_limits<qint64>::max();
    };
    const DupItem *oldest = nullptr;
    for (const DupItem &item : items) {
        if (!oldest || age(item) < age(*oldest))
            oldest = &item;
    }
    return oldest ? std::optional<QString>(oldest->url) : std::nullopt;
}
