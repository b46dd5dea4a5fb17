#include "Accessibility.h"

#include "Simulation.h"

namespace Accessibility {

bool isTrusted()
{
    return Simulation::state(QStringLiteral("accessibility"), QStringLiteral("trusted")).value_or(QString())
           == QLatin1String("yes");
}

bool isTrustedWithPrompt()
{
    const bool trusted = isTrusted();
    if (!trusted)
        Simulation::appendEvent(QStringLiteral("accessibility"), QStringLiteral("prompt"));
    return trusted;
}

} // namespace Accessibility
