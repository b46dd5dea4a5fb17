#include "LoginItems.h"

#include "Simulation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace LoginItems {

static QString statePath()
{
    return Simulation::inTree(QStringLiteral("/private/var/macsim/state/login-items/de.clearnook.Clearnook"));
}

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
    QDir().mkpath(QFileInfo(statePath()).path());
    QFile file(statePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    file.write(enabled ? "enabled\n" : "not registered\n");
    Simulation::appendEvent(QStringLiteral("login-items"),
                            enabled ? QStringLiteral("register") : QStringLiteral("unregister"),
                            {QStringLiteral("de.clearnook.Clearnook")});
    return {};
}

QString registerMainApp() { return setEnabled(true); }

QString unregisterMainApp() { return setEnabled(false); }

} // namespace LoginItems
