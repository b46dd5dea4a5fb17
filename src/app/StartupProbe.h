#pragma once

class QQuickWindow;

// For the start-up benchmark: while CLEARNOOK_STARTUP_PROBE is set, the program writes on stderr
// how long after its process began the window drew its first frame and how much processor time it
// had used by then, and with the value "quit" it then ends.
namespace StartupProbe {

void watch(QQuickWindow *window);

} // namespace StartupProbe
