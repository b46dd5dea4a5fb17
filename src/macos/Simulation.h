#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The simulated Mac's side channels: state files that steer the stand-ins, and the events log
// that records what a stand-in was asked to do outside the program.
namespace Simulation {

// The tree's root: "/" inside the sandbox. MACSIM_ROOT moves state and events for tests that run
// outside it; nothing that deletes or moves looks at it.
QString root();
// An absolute path of the tree, as seen from here ("/private/var/…" under root()).
QString inTree(const QString &path);

// Trimmed content of /private/var/macsim/state/<facility>/<key>, absent when there is no such file.
std::optional<QString> state(const QString &facility, const QString &key);

// Appends "<unix seconds>\t<source>\t<action>[\t<arg>…]" as one line to /private/var/macsim/events.log.
void appendEvent(const QString &source, const QString &action, const QStringList &arguments = {});

// One line of the events log in its escaped form (tab, newline and backslash as \t, \n, \\).
QByteArray eventLine(qint64 seconds, const QString &source, const QString &action, const QStringList &arguments);

} // namespace Simulation
