#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The simulated Mac's side channels: state files that steer the stand-ins, and the events log
// that records what a stand-in was asked to do outside the program. One implementation with the
// stand-in tools: every call goes through macsim_tool (macsim/tools/framework/MacsimTool.h), so
// the program and the tools agree on paths, names and the log's form. Only src/macos names a
// state file; the rest of the program asks a src/macos interface.
namespace Simulation {

// The tree's root: "/" inside the sandbox. MACSIM_ROOT moves state and events for tests that run
// outside it; nothing that deletes or moves looks at it.
QString root();
// An absolute path of the tree, as seen from here ("/private/var/…" under root()).
QString inTree(const QString &path);

// The path of /private/var/macsim/state/<facility>/<key>; empty when a name is empty, ".", ".."
// or holds a '/'.
QString statePath(const QString &facility, const QString &key);
// The path of /private/var/macsim/events.log.
QString eventsPath();

// Trimmed content of the state file; absent when there is no such file or a name is not valid.
std::optional<QString> state(const QString &facility, const QString &key);
// Writes a state file (content and a line feed), making its facility folder (0777, as the
// sample's) when missing. An empty string on success, else why it failed.
QString setState(const QString &facility, const QString &key, const QString &value);

// Appends "<unix seconds>\t<source>\t<action>[\t<arg>…]" as one line to the events log.
void appendEvent(const QString &source, const QString &action, const QStringList &arguments = {});

// One line of the events log in its escaped form (tab, newline and backslash as \t, \n, \\).
QByteArray eventLine(qint64 seconds, const QString &source, const QString &action, const QStringList &arguments);

} // namespace Simulation
