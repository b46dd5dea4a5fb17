#pragma once

// What every stand-in tool of the simulated Mac shares: its state files, its events log,
// failing loudly, and the guard that keeps deleting or moving stand-ins off the host.
// Plain C++ so that tools start fast.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macsim {

// Folder that the state and events paths hang from: "" (the tree is "/"), or $MACSIM_ROOT,
// which tests set to a tree on the host. Never used by insideSimulatedMac().
std::string dataRoot();

// True when name may be a state facility or key: not empty, not "." or "..", no '/' or NUL.
bool validStateName(std::string_view name);

std::string statePath(std::string_view facility, std::string_view key);
std::string eventsPath();

// Trimmed content of /private/var/macsim/state/<facility>/<key>. Absent when the file is
// missing or unreadable, or when a name is empty, ".", ".." or holds a '/'.
std::optional<std::string> state(std::string_view facility, std::string_view key);

// One field of the events log: tab, newline and backslash as \t, \n, \\.
std::string escapeField(std::string_view field);
// "<seconds>\t<source>\t<action>[\t<arg>...]\n", every field escaped.
std::string formatEvent(std::int64_t seconds, std::string_view source, std::string_view action,
                        const std::vector<std::string> &args = {});

// Appends one line to the events log with a single write() on an O_APPEND descriptor, so
// that concurrent writers never interleave. False (errno set) when it cannot be written.
bool appendEvent(std::string_view source, std::string_view action, const std::vector<std::string> &args = {});

// The name the tool was started under, for messages.
std::string toolName();

// Prints message and a newline on stderr, exits with status.
[[noreturn]] void fail(std::string_view message, int status = 1);

// For anything the stand-in does not understand: "<tool>: <what> (not understood by the
// macsim stand-in)", then the usage text if given, exit status 1.
[[noreturn]] void failLoudly(std::string_view what, std::string_view usage = {});

// True only when "/" is a sample Mac seen from inside the sandbox: the marker names a tree,
// /Users and /Applications exist, and the process is not in the host's user namespace.
bool insideSimulatedMac();

// Stand-ins that delete, move or empty call this before acting: fails (status 1) unless
// insideSimulatedMac().
void requireSimulatedMac();

} // namespace macsim
