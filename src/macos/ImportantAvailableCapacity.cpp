/*
 * Turns the simulated volume's state texts into optional byte counts through one parser, for which
 * a missing text and a malformed one are both absent.
 */
#include "ImportantAvailableCapacity.h"

#include "Simulation.h"

static std::optional<qint64> volumeFigure(const QString &name)
{
    const std::optional<QString> text = Simulation::state(QStringLiteral("volume"), name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> importantAvailableCapacity() { return volumeFigure(QStringLiteral("important-available")); }

std::optional<qint64> reportedImportantAvailableCapacity(qint64 freeSpace)
{
    // Asked separately because volumeFigure() returns nullopt in both cases: only a missing
    // statement may fall back to freeSpace, while "abc" stays absent.
    if (!Simulation::state(QStringLiteral("volume"), QStringLiteral("important-available")))
        return freeSpace;
    return importantAvailableCapacity();
}

std::optional<qint64> statedVolumeCapacity()
{
    const auto total = volumeFigure(QStringLiteral("total"));
    return total && *total > 0 ? total : std::nullopt;
}

bool homeVolumeUnreadable()
{
    return Simulation::state(QStringLiteral("volume"), QStringLiteral("unreadable")).has_value();
}
