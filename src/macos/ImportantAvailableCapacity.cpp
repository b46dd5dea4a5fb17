#include "ImportantAvailableCapacity.h"

#include "Simulation.h"

std::optional<qint64> importantAvailableCapacity()
{
    const std::optional<QString> text =
        Simulation::state(QStringLiteral("volume"), QStringLiteral("important-available"));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> reportedImportantAvailableCapacity(qint64 freeSpace)
{
    if (!Simulation::state(QStringLiteral("volume"), QStringLiteral("important-available")))
        return freeSpace;
    return importantAvailableCapacity();
}

bool homeVolumeUnreadable()
{
    return Simulation::state(QStringLiteral("volume"), QStringLiteral("unreadable")).has_value();
}
