#pragma once

#include "WatcherHost.h"

#include <memory>

// The watcher's host on this system: the volume, the running applications, accessibility and the
// program's window.
std::unique_ptr<WatcherHost> makeSystemHost();
