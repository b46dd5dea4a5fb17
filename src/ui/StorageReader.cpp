#include "StorageReader.h"

#include <limits>

namespace {

// QML numbers may be anything; a byte count is a whole number within qint64.
qint64 bytes(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

} // namespace

StorageReader::StorageReader(QObject *parent)
    : QObject(parent)
{}

void StorageReader::setTotal(double total)
{
    StorageInfo info = m_info;
    info.total = bytes(total);
    m_info.set(info);
}

void StorageReader::setAvailable(double available)
{
    StorageInfo info = m_info;
    info.available = bytes(available);
    m_info.set(info);
}

void StorageReader::refresh() { m_info.set(StorageInfo::current()); }
