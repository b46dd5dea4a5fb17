#pragma once

// Whether the program is trusted to query other applications through the accessibility interface.
namespace Accessibility {

bool isTrusted();
// Asks, showing the system's prompt when the program is not trusted yet.
bool isTrustedWithPrompt();

} // namespace Accessibility
