#include "Appearance.h"

#include "PathWatcher.h"
#include "Simulation.h"

namespace {

// The simulated Mac keeps the desktop's appearance in a state file: "dark", anything else light.
const QString appearanceFacility = QStringLiteral("appearance");
const QString key = QStringLiteral("style");

} // namespace

namespace Appearance {

bool isDark() { return Simulation::state(appearanceFacility, key).value_or(QString()) == QLatin1String("dark"); }

} // namespace Appearance

AppearanceWatcher::AppearanceWatcher(QObject *parent)
    : QObject(parent),
      m_watcher(new PathWatcher(Simulation::statePath(appearanceFacility, key), this)),
      m_dark(Appearance::isDark())
{
    connect(m_watcher, &PathWatcher::changed, this, [this] {
        const bool dark = Appearance::isDark();
        if (dark == m_dark)
            return;
        m_dark = dark;
        emit darkChanged(dark);
    });
}
