/*
 * Keeps the page's storage reading and builds the coloured segment list from it. The list depends
 * on three inputs: the storage values set through the properties, the watcher's parts and the
 * theme. A change in any of them leads to update(), which rebuilds the whole list and signals only
 * if the result differs.
 */
#include "OverviewFigures.h"

#include "Theme.h"
#include "WatchFigures.h"

#include <cmath>
#include <limits>

namespace {

qint64 fromDouble(double value)
{
    // NaN, infinities and negative values count as 0.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    // The bound lies just below 2^63, about 9.22e18; converting a double beyond the qint64 range
    // is undefined.
    return value >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(value);
}

QColor colorOf(OverviewText::Tone tone)
{
    switch (tone) {
    case OverviewText::Tone::Caches:
        return Theme::caches();
    case OverviewText::Tone::Logs:
        return Theme::logs();
    case OverviewText::Tone::Files:
        return Theme::files();
    case OverviewText::Tone::Trash:
        return Theme::trash();
    case OverviewText::Tone::Videos:
        return Theme::videos();
    case OverviewText::Tone::Photos:
        return Theme::photos();
    case OverviewText::Tone::Other:
        break;
    }
    QColor other = Theme::secondaryLabel();
    // Scales the alpha the theme gives instead of replacing it: 0.5 becomes 0.275.
    other.setAlphaF(other.alphaF() * 0.55);
    return other;
}

} // namespace

OverviewFigures::OverviewFigures(QObject *parent)
    : QObject(parent)
{
    connect(WatchFigures::shared(), &WatchFigures::changed, this, &OverviewFigures::update);
    // Segments carry finished colours, so a switch between light and dark needs a new list.
    connect(Theme::shared(), &Theme::darkChanged, this, &OverviewFigures::update);
    update();
}

void OverviewFigures::setTotal(double total)
{
    // Compares converted values: 100.2 after 100.7 is no change, as both become 100.
    if (fromDouble(total) == m_storage.total)
        return;
    m_storage.total = fromDouble(total);
    emit storageChanged();
    update();
}

void OverviewFigures::setAvailable(double available)
{
    if (fromDouble(available) == m_storage.available)
        return;
    m_storage.available = fromDouble(available);
    emit storageChanged();
    update();
}

void OverviewFigures::update()
{
    QVariantList segments;
    for (const auto &segment : OverviewText::segments(WatchFigures::shared()->values().parts, m_storage))
        segments.append(QVariantMap{{QStringLiteral("name"), segment.name},
                                    {QStringLiteral("color"), colorOf(segment.tone)},
                                    {QStringLiteral("bytes"), double(segment.bytes)}});
    if (segments != m_segments) {
        m_segments = segments;
        emit segmentsChanged();
    }
}
