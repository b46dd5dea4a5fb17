#pragma once

#include <QString>

// Facts of the running system, as the process information reports them.
namespace ProcessInfo {

// "Version 14.4.1 (Build 23E224)", from the system's version file; empty when it cannot be read.
QString operatingSystemVersionString();

} // namespace ProcessInfo
