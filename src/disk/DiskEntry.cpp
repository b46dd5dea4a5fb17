/*
 * Hashes the six fields that equality compares, so equal entries hash alike.
 */
#include "DiskEntry.h"

#include <QHash>

size_t qHash(const DiskEntry &entry, size_t seed)
{
    return qHashMulti(seed, entry.path, entry.name, entry.size, entry.isFolder, entry.isPackage, int(entry.kind));
}
