#include "FileItem.h"

namespace {

// An optional value feeds a marker first, so that absent and present values never collide.
template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}

} // namespace

size_t qHash(const FileItem &item, size_t seed)
{
    seed = qHashMulti(seed, item.url, item.name, item.location, item.size);
    seed = hashOptional(item.modified, seed);
    seed = qHashMulti(seed, item.contentsOnly, item.needsAdmin);
    seed = hashOptional(item.note, seed);
    seed = hashOptional(item.simRuntimeID, seed);
    return hashOptional(item.simDeviceID, seed);
}
