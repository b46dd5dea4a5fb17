#pragma once

#include <QtGlobal>

// Whether the program is trusted to query other applications through the accessibility interface,
// and the one question it asks them.
namespace Accessibility {

bool isTrusted();
// Asks, showing the system's prompt when the program is not trusted yet.
bool isTrustedWithPrompt();

// Error numbers of the accessibility interface.
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int invalidElement = -25202;
inline constexpr int cannotComplete = -25204; // no answer within the messaging time-out

// Copies the role of the application with this process id, waiting at most `timeoutSeconds` for
// its answer: success, cannotComplete, or another error number. Blocks: call it off the main thread.
int copyRole(qint32 pid, float timeoutSeconds);

} // namespace Accessibility
