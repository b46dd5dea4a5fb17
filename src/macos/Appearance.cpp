#include "Appearance.h"

#include "Simulation.h"

namespace Appearance {

bool isDark()
{
    return Simulation::state(QStringLiteral("appearance"), QStringLiteral("style")).value_or(QString())
           == QLatin1String("dark");
}

} // namespace Appearance
