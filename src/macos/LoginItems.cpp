#include "LoginItems.h"

#include "Simulation.h"

namespace LoginItems {

bool isEnabled()
{
    return Simulation::state(QStringLiteral("login-items"), QStringLiteral("de.clearnook.Clearnook"))
               .value_or(QString())
           == QLatin1String("enabled");
}

static QString setEnabled(bool enabled)
{
    // The simulated Mac can be told to refuse, as the system does for an unapproved program.
    if (const auto refusal = Simulation::state(QStringLiteral("login-items"), QStringLiteral("refuse"));
        refusal && !refusal->isEmpty())
        return *refusal;
    // Waiting for the user's approval in the system settings: a registration is accepted without an
    // error but the item stays off until then.
    if (enabled
        && Simulation::state(QStringLiteral("login-items"), QStringLiteral("de.clearnook.Clearnook"))
               == QLatin1String("requires-approval"))
        return {};
    if (const QString error =
            Simulation::setState(QStringLiteral("login-items"), QStringLiteral("de.clearnook.Clearnook"),
                                 enabled ? QStringLiteral("enabled") : QStringLiteral("not registered"));
        !error.isEmpty())
        return error;
    Simulation::appendEvent(QStringLiteral("login-items"),
                            enabled ? QStringLiteral("register") : QStringLiteral("unregister"),
                            {QStringLiteral("de.clearnook.Clearnook")});
    return {};
}

QString registerMainApp() { return setEnabled(true); }

QString unregisterMainApp() { return setEnabled(false); }

} // namespace LoginItems
