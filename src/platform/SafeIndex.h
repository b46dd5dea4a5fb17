#pragma once

#include <QtGlobal>

#include <optional>
#include <type_traits>

// The element at `index`, or nothing when the index lies outside the list (below 0, or at or
// beyond its size). Never fails.
template <typename List>
auto safeAt(const List &list, qsizetype index) -> std::optional<std::decay_t<decltype(list[0])>>
{
    if (index < 0 || index >= qsizetype(list.size()))
        return std::nullopt;
    return list[index];
}
